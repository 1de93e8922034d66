# The framework's plug-in wrappers, built from mended copies.
#
# How: at configure time a wrapper's source is copied from the installed
# module into the build tree, the lines to mend are replaced with CMake's own
# string functions (so no patch tool is needed), and the framework's wrapper
# target of that format is pointed at the copy. Configuring fails if a line
# is not found exactly once: a different framework needs the mend looked at
# again.
#
# VST3: on Linux all instances of the plug-in share one event handler that
# keeps the hosts' run loops in a std::multiset, one entry per attached
# editor view. When a view is removed the wrapper calls
# `hostRunLoops.erase (runLoop)`, which erases every entry for that run loop.
# A host that gives all views the same run loop (Ardour does) then no longer
# hands the plug-in its events: every other open editor stops repainting and
# ignores clicks. The mend erases one entry, so the views still attached keep
# the run loop.
#
# LV2: the wrapper writes the bundle's Turtle files, which the LV2 validator
# (lv2_validate) finds six faults in; the mends below make them valid and
# change nothing else. The plug-in is declared a doap:Project, the type its
# maintainer and release belong to; the editor's extension data no longer
# lists ui:noUserResize (a feature) and its optional features no longer list
# opts:interface (extension data); and the property that the wrapper's
# program preset stores is declared, with a label, so that its state reads.
# A parameter value from the host that is not a number is ignored: set, it
# would reach the sound as NaN and the saved state as "nan".

set(_velmora_client_module "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(_velmora_client_copy "${CMAKE_BINARY_DIR}/patched_juce_modules/juce_audio_plugin_client")

# Writes a file of the copy only when its text changes, so the wrapper is
# not rebuilt at every configure.
function(_velmora_write_copy path text)
    file(WRITE "${_velmora_client_copy}/${path}.in" "${text}")
    configure_file("${_velmora_client_copy}/${path}.in" "${_velmora_client_copy}/${path}" COPYONLY)
endfunction()

# Replaces the one occurrence of `old` in the variable named text_var with
# `new`; fails configuring unless `old` occurs exactly once.
function(_velmora_replace_once text_var old new file)
    string(REPLACE "${old}" "" _without "${${text_var}}")
    string(LENGTH "${${text_var}}" _length)
    string(LENGTH "${_without}" _length_without)
    string(LENGTH "${old}" _old_length)
    math(EXPR _matches "(${_length} - ${_length_without}) / ${_old_length}")
    if(NOT _matches EQUAL 1)
        message(FATAL_ERROR "${file}: the text to mend was found ${_matches} times instead of once; "
                            "check the mend against this framework:\n${old}")
    endif()
    string(REPLACE "${old}" "${new}" _mended "${${text_var}}")
    set(${text_var} "${_mended}" PARENT_SCOPE)
endfunction()

# Reads the wrapper source at path (relative to the module) with Unix line
# ends, so that mends can match several lines.
function(_velmora_read_wrapper path text_var)
    set(_original "${_velmora_client_module}/${path}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_original}")
    file(READ "${_original}" _text)
    string(REPLACE "\r\n" "\n" _text "${_text}")
    set(${text_var} "${_text}" PARENT_SCOPE)
endfunction()

# Points the framework's wrapper target of the format at the copy of its
# source, which includes the mended wrapper by relative path. The target
# lists the module's other format sources too (each builds to nothing
# outside its own format); only this one is swapped. The paths are compared
# as plain text: the framework may lie under a folder such as "c++" or
# "(x86)", which a pattern would misread.
function(_velmora_build_copy_of format)
    set(_source "juce_audio_plugin_client_${format}.cpp")
    configure_file("${_velmora_client_module}/${_source}" "${_velmora_client_copy}/${_source}" COPYONLY)

    get_target_property(_sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(FIND _sources "${_velmora_client_module}/${_source}" _index)
    if(_index EQUAL -1)
        message(FATAL_ERROR "The framework's ${format} wrapper target does not build ${_velmora_client_module}/${_source}")
    endif()
    list(REMOVE_AT _sources ${_index})
    list(INSERT _sources ${_index} "${_velmora_client_copy}/${_source}")
    set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES "${_sources}")
endfunction()

# The wrappers include the module's utility headers by relative path, and the
# module header includes some of them too: headers in the copy that forward
# to the installed ones keep each included once.
file(GLOB _velmora_utility_headers RELATIVE "${_velmora_client_module}" "${_velmora_client_module}/utility/*.h")
foreach(_header IN LISTS _velmora_utility_headers)
    _velmora_write_copy("${_header}" "#include <juce_audio_plugin_client/${_header}>\n")
endforeach()

# ---------------------------------------------------------------- VST3
set(_velmora_wrapper "VST3/juce_VST3_Wrapper.cpp")
_velmora_read_wrapper("${_velmora_wrapper}" _velmora_text)
_velmora_replace_once(_velmora_text
    "refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });"
    [=[refreshAttachedEventLoop ([this, runLoop]
            {
                // Erase this view's entry only: other views may share the run loop.
                const auto entry = hostRunLoops.find (runLoop);
                if (entry != hostRunLoops.end())
                    hostRunLoops.erase (entry);
            });]=]
    "${_velmora_wrapper}")
_velmora_write_copy("${_velmora_wrapper}" "${_velmora_text}")
_velmora_build_copy_of(VST3)

# ---------------------------------------------------------------- LV2
set(_velmora_wrapper "LV2/juce_LV2_Client.cpp")
_velmora_read_wrapper("${_velmora_wrapper}" _velmora_text)
_velmora_replace_once(_velmora_text
    [=["\tdoap:name \"" JucePlugin_Name "\" ;\n"]=]
    [=["\ta doap:Project ;\n"
              "\tdoap:name \"" JucePlugin_Name "\" ;\n"]=]
    "${_velmora_wrapper}")
_velmora_replace_once(_velmora_text
    [=[
              "\t\tui:noUserResize ,\n" // resize and noUserResize are always present in the extension data array
]=]
    "\n"
    "${_velmora_wrapper}")
_velmora_replace_once(_velmora_text
    [=["\t\t" << resizeFeatureString << " ,\n"
              "\t\topts:interface ,\n"
              "\t\topts:options ;\n\n"]=]
    [=["\t\t" << resizeFeatureString << " ,\n"
              "\t\topts:options ;\n\n"]=]
    "${_velmora_wrapper}")
_velmora_replace_once(_velmora_text
    [=["\trdfs:seeAlso <dsp.ttl> .\n";]=]
    [=["\trdfs:seeAlso <dsp.ttl> .\n"
              "\n"
              "<" << JucePluginLV2UriProgram << ">\n"
              "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
              "\trdfs:label \"program\" ;\n"
              "\trdfs:range xsd:int .\n";]=]
    "${_velmora_wrapper}")
_velmora_replace_once(_velmora_text
    [=[void setValueFromHost (LV2_URID urid, float value) noexcept
    {
]=]
    [=[void setValueFromHost (LV2_URID urid, float value) noexcept
    {
        // Not a number: no value to set; the parameter keeps its own.
        if (std::isnan (value))
            return;

]=]
    "${_velmora_wrapper}")
_velmora_write_copy("${_velmora_wrapper}" "${_velmora_text}")
_velmora_build_copy_of(LV2)
