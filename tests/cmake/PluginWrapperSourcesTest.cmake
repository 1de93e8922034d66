# cmake -DVELMORA_SOURCE_DIR=<product sources> -DJUCE_DIR=<framework's CMake folder>
#       -DJUCE_MODULES_DIR=<framework's modules> -DWORK_DIR=<folder for scratch folders>
#       [-DCMAKE_CXX_COMPILER=<compiler>] -P PluginWrapperSourcesTest.cmake
#
# The mend of the framework's VST3 wrapper, and the LV2 wrapper target's swap
# for the product's own client, must configure wherever the
# framework lies, also under folders whose names hold characters that
# patterns read specially ("c++", parentheses). The framework's plug-in
# client module is linked into such a folder and a small project applies the
# mend to it; nothing is compiled. Each run works in a scratch folder of its
# own inside WORK_DIR, so runs at once (two ctest runs in one build tree)
# never share one.
foreach(_required VELMORA_SOURCE_DIR JUCE_DIR JUCE_MODULES_DIR WORK_DIR)
    if(NOT ${_required})
        message(FATAL_ERROR "${_required} is not given")
    endif()
endforeach()

# A name no other run has: string(RANDOM) draws from the system's random
# source, and a name that exists all the same is never taken over.
file(MAKE_DIRECTORY "${WORK_DIR}")
foreach(_try RANGE 10)
    string(RANDOM LENGTH 16 _name)
    set(_run "${WORK_DIR}/run-${_name}")
    if(NOT EXISTS "${_run}")
        break()
    endif()
endforeach()
if(EXISTS "${_run}")
    message(FATAL_ERROR "No unused scratch folder found in ${WORK_DIR}")
endif()
set(WORK_DIR "${_run}")
file(MAKE_DIRECTORY "${WORK_DIR}")

set(_modules "${WORK_DIR}/ju(ce)c++/modules")
file(MAKE_DIRECTORY "${_modules}")
file(CREATE_LINK "${JUCE_MODULES_DIR}/juce_audio_plugin_client" "${_modules}/juce_audio_plugin_client" SYMBOLIC)

set(_compiler)
if(CMAKE_CXX_COMPILER)
    set(_compiler "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}")
endif()

execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/PluginWrapperSourcesFixture" -B "${WORK_DIR}/build"
            "-DVELMORA_SOURCE_DIR=${VELMORA_SOURCE_DIR}" "-DJUCE_DIR=${JUCE_DIR}" "-DVELMORA_MODULES=${_modules}"
            ${_compiler}
    RESULT_VARIABLE _result
    OUTPUT_VARIABLE _output
    ERROR_VARIABLE _output)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Configuring with the framework under \"${_modules}\" failed:\n${_output}")
endif()

file(READ "${WORK_DIR}/build/plugin_wrapper_sources/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp" _wrapper)
string(FIND "${_wrapper}" "hostRunLoops.erase (entry);" _mended)
if(_mended EQUAL -1)
    message(FATAL_ERROR "The wrapper copied from \"${_modules}\" is not mended")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "The mend configures with the framework under \"${_modules}\"")
