# The sources the framework's plug-in wrapper targets build: the VST3 wrapper
# from a mended copy, and in place of the LV2 wrapper our own LV2 client.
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
# LV2: the framework's wrapper declares the parameters as message-based
# properties, which hosts such as Ardour neither show, record nor save from the
# plug-in's editor. Its target builds the product's own LV2 client instead
# (formats/lv2): the parameters as control ports the host owns, and the
# framework's editor embedding.

set(_velmora_client_module "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(_velmora_client_copy "${CMAKE_BINARY_DIR}/plugin_wrapper_sources/juce_audio_plugin_client")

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

# Points the framework's wrapper target of the format at other sources in
# place of its own. The target lists the module's other format sources too
# (each builds to nothing outside its own format); only this one is swapped.
# The paths are compared as plain text: the framework may lie under a folder
# such as "c++" or "(x86)", which a pattern would misread.
function(_velmora_build_wrapper_from format)
    set(_source "${_velmora_client_module}/juce_audio_plugin_client_${format}.cpp")
    get_target_property(_sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    list(FIND _sources "${_source}" _index)
    if(_index EQUAL -1)
        message(FATAL_ERROR "The framework's ${format} wrapper target does not build ${_source}")
    endif()
    list(REMOVE_AT _sources ${_index})
    list(INSERT _sources ${_index} ${ARGN})
    set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES "${_sources}")
endfunction()

# Builds the wrapper of the format from the mended copy of its source, which
# includes the mended wrapper by relative path.
function(_velmora_build_copy_of format)
    set(_source "juce_audio_plugin_client_${format}.cpp")
    configure_file("${_velmora_client_module}/${_source}" "${_velmora_client_copy}/${_source}" COPYONLY)
    _velmora_build_wrapper_from(${format} "${_velmora_client_copy}/${_source}")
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
get_filename_component(_velmora_lv2_client "${CMAKE_CURRENT_LIST_DIR}/../formats/lv2" ABSOLUTE)
file(GLOB VELMORA_LV2_CLIENT_SOURCES CONFIGURE_DEPENDS "${_velmora_lv2_client}/*.cpp")
_velmora_build_wrapper_from(LV2 ${VELMORA_LV2_CLIENT_SOURCES})
