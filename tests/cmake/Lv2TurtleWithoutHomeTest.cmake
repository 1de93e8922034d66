# cmake -DHELPER=<the framework's LV2 helper> -DBINARY=<the LV2 binary> -P Lv2TurtleWithoutHomeTest.cmake
#
# The build writes the LV2 bundle's Turtle files by loading the binary in the
# framework's helper. That must leave the builder's home alone: a package
# build may have none, or one it must not write into. The helper runs on a
# copy of the binary, once with an empty home and once with a home that does
# not exist; it must write the three files and nothing in either home.
foreach(_required HELPER BINARY)
    if(NOT ${_required})
        message(FATAL_ERROR "${_required} is not given")
    endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScratchFolder.cmake")
velmora_make_scratch_folder(_work velmora-turtle)
get_filename_component(_name "${BINARY}" NAME)

foreach(_case empty missing)
    file(REMOVE_RECURSE "${_work}")
    file(MAKE_DIRECTORY "${_work}/bundle")
    file(COPY "${BINARY}" DESTINATION "${_work}/bundle")
    set(_home "${_work}/home")
    if(_case STREQUAL "empty")
        file(MAKE_DIRECTORY "${_home}")
    endif()

    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env "HOME=${_home}" --unset=XDG_CONFIG_HOME --unset=XDG_DATA_HOME
                --unset=XDG_MUSIC_DIR "${HELPER}" "${_work}/bundle/${_name}"
        RESULT_VARIABLE _result
        OUTPUT_VARIABLE _output
        ERROR_VARIABLE _output)

    file(GLOB_RECURSE _written LIST_DIRECTORIES true "${_home}/*")
    set(_home_exists FALSE)
    if(EXISTS "${_home}")
        set(_home_exists TRUE)
    endif()
    set(_turtle_missing)
    foreach(_file manifest.ttl dsp.ttl ui.ttl)
        if(NOT EXISTS "${_work}/bundle/${_file}")
            list(APPEND _turtle_missing ${_file})
        endif()
    endforeach()
    file(REMOVE_RECURSE "${_work}")

    if(NOT _result EQUAL 0 OR _turtle_missing)
        message(FATAL_ERROR "With an ${_case} home the helper failed (${_result}), missing: ${_turtle_missing}\n${_output}")
    endif()
    if(_written OR (_case STREQUAL "missing" AND _home_exists))
        message(FATAL_ERROR "With an ${_case} home the helper wrote into it: ${_written}")
    endif()
endforeach()
message(STATUS "The Turtle files were written and no home was touched")
