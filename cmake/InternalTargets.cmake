# Programs that use the plug-in's own code (tests, benchmark, generators)
# link its shared-code library and borrow its include paths and definitions,
# so the framework is compiled once for all of them.
function(velmora_add_internal_executable name)
    add_executable(${name} ${ARGN})
    velmora_enable_warnings(${ARGN})
    target_include_directories(${name} PRIVATE
        ${PROJECT_SOURCE_DIR}
        $<TARGET_PROPERTY:VelmoraKey,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE
        $<TARGET_PROPERTY:VelmoraKey,COMPILE_DEFINITIONS>)
    target_link_libraries(${name} PRIVATE VelmoraKey VelmoraResources)
endfunction()
