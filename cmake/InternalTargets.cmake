# How the product's code is compiled, once for everything that uses it.
#
# The framework's modules are compiled into the plug-in's shared code
# (VelmoraKey) and nowhere else in this build tree. The product's own sources
# are compiled into an object library, velmora_product, that the shared code
# takes in; tests, the benchmark and the generators link the shared code.
#
# Nearly all of a product source's compile time is the framework's headers,
# so they are precompiled once (in velmora_product) and every program that
# uses the product's code reuses that header. GCC takes a precompiled header
# only where the position-independence and visibility settings are the same
# as where it was made, so those programs are compiled with the shared code's
# settings too; and -Wpedantic changes what the compiler predefines, so the
# header is made with the product's warning flags (the framework's headers
# raise none).

# Compile settings of the plug-in's shared code, for code compiled beside it.
function(velmora_use_shared_code_settings target)
    target_include_directories(${target} PRIVATE
        ${PROJECT_SOURCE_DIR}
        $<TARGET_PROPERTY:VelmoraKey,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:VelmoraKey,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE juce::juce_recommended_config_flags)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_compile_options(${target} PRIVATE -fPIC)
endfunction()

function(velmora_add_product_objects)
    add_library(velmora_product OBJECT ${ARGN})
    target_compile_options(velmora_product PRIVATE ${VELMORA_WARNING_FLAGS})
    velmora_use_shared_code_settings(velmora_product)
    set_target_properties(velmora_product PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_precompile_headers(velmora_product PRIVATE <JuceHeader.h>)

    # The generated JuceHeader.h and binary-data header come from the
    # shared code's and the resources' own build steps.
    get_target_property(library_code VelmoraKey JUCE_GENERATED_SOURCES_DIRECTORY)
    add_custom_target(VelmoraJuceHeader DEPENDS ${library_code}/JuceHeader.h)
    add_dependencies(VelmoraKey VelmoraJuceHeader)
    add_dependencies(velmora_product VelmoraJuceHeader VelmoraResources)

    target_sources(VelmoraKey PRIVATE $<TARGET_OBJECTS:velmora_product>)
endfunction()

# Programs that use the plug-in's own code (tests, benchmark, generators)
# link its shared-code library and borrow its settings and precompiled
# framework headers.
function(velmora_add_internal_executable name)
    add_executable(${name} ${ARGN})
    velmora_enable_warnings(${ARGN})
    velmora_use_shared_code_settings(${name})
    target_precompile_headers(${name} REUSE_FROM velmora_product)
    target_link_libraries(${name} PRIVATE VelmoraKey VelmoraResources)
endfunction()

# A source that includes the X11 headers compiles without the precompiled
# header: its `using namespace juce` makes X11's own type names ambiguous.
function(velmora_without_precompiled_header)
    set_source_files_properties(${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
