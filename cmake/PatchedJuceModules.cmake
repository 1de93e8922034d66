# The framework's VST3 plug-in wrapper, built from a mended copy.
#
# Why: on Linux all instances of the plug-in share one event handler that
# keeps the hosts' run loops in a std::multiset, one entry per attached
# editor view. When a view is removed the wrapper calls
# `hostRunLoops.erase (runLoop)`, which erases every entry for that run loop.
# A host that gives all views the same run loop (Ardour does) then no longer
# hands the plug-in its events: every other open editor stops repainting and
# ignores clicks. The mend erases one entry, so the views still attached keep
# the run loop; nothing else of the module changes.
#
# How: at configure time the wrapper's source is copied from the installed
# module into the build tree, the one line is replaced with CMake's own
# string functions (so no patch tool is needed), and the framework's VST3
# wrapper target is pointed at the copy. Configuring fails if the line is not found exactly once: a
# different framework needs this looked at again.

set(_velmora_client_module "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(_velmora_client_copy "${CMAKE_BINARY_DIR}/patched_juce_modules/juce_audio_plugin_client")

# Writes a file of the copy only when its text changes, so the wrapper is
# not rebuilt at every configure.
function(_velmora_write_copy path text)
    file(WRITE "${_velmora_client_copy}/${path}.in" "${text}")
    configure_file("${_velmora_client_copy}/${path}.in" "${_velmora_client_copy}/${path}" COPYONLY)
endfunction()

configure_file("${_velmora_client_module}/juce_audio_plugin_client_VST3.cpp"
               "${_velmora_client_copy}/juce_audio_plugin_client_VST3.cpp" COPYONLY)

# The wrapper includes the module's utility headers by relative path, and the
# module header includes some of them too: headers in the copy that forward
# to the installed ones keep each included once.
file(GLOB _velmora_utility_headers RELATIVE "${_velmora_client_module}" "${_velmora_client_module}/utility/*.h")
foreach(_header IN LISTS _velmora_utility_headers)
    _velmora_write_copy("${_header}" "#include <juce_audio_plugin_client/${_header}>\n")
endforeach()

set(_velmora_wrapper "VST3/juce_VST3_Wrapper.cpp")
set(_velmora_wrapper_original "${_velmora_client_module}/${_velmora_wrapper}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_velmora_wrapper_original}")
file(READ "${_velmora_wrapper_original}" _velmora_wrapper_text)

set(_velmora_erase_all "refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });")
set(_velmora_erase_one [=[refreshAttachedEventLoop ([this, runLoop]
            {
                // Erase this view's entry only: other views may share the run loop.
                const auto entry = hostRunLoops.find (runLoop);
                if (entry != hostRunLoops.end())
                    hostRunLoops.erase (entry);
            });]=])

string(REPLACE "${_velmora_erase_all}" "" _velmora_without "${_velmora_wrapper_text}")
string(LENGTH "${_velmora_wrapper_text}" _velmora_length)
string(LENGTH "${_velmora_without}" _velmora_length_without)
string(LENGTH "${_velmora_erase_all}" _velmora_line_length)
math(EXPR _velmora_matches "(${_velmora_length} - ${_velmora_length_without}) / ${_velmora_line_length}")
if(NOT _velmora_matches EQUAL 1)
    message(FATAL_ERROR "${_velmora_wrapper_original}: the run-loop erase to mend was found "
                        "${_velmora_matches} times instead of once; check the mend against this framework.")
endif()

string(REPLACE "${_velmora_erase_all}" "${_velmora_erase_one}" _velmora_wrapper_text "${_velmora_wrapper_text}")
_velmora_write_copy("${_velmora_wrapper}" "${_velmora_wrapper_text}")

# The wrapper target lists the module's other format sources too (each builds
# to nothing outside its own format); only the VST3 one is swapped.
# The paths are compared as plain text: the framework may lie under a folder
# such as "c++" or "(x86)", which a pattern would misread.
set(_velmora_wrapper_source "${_velmora_client_module}/juce_audio_plugin_client_VST3.cpp")
get_target_property(_velmora_wrapper_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FIND _velmora_wrapper_sources "${_velmora_wrapper_source}" _velmora_wrapper_index)
if(_velmora_wrapper_index EQUAL -1)
    message(FATAL_ERROR "The framework's VST3 wrapper target does not build ${_velmora_wrapper_source}")
endif()
list(REMOVE_AT _velmora_wrapper_sources ${_velmora_wrapper_index})
list(INSERT _velmora_wrapper_sources ${_velmora_wrapper_index} "${_velmora_client_copy}/juce_audio_plugin_client_VST3.cpp")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${_velmora_wrapper_sources}")
