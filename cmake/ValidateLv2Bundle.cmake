# cmake -DVALIDATOR=<lv2_validate> -DBUNDLE=<folder.lv2> -P ValidateLv2Bundle.cmake
#
# Runs Debian's LV2 validator on the bundle's Turtle files and fails unless
# it reports no error. The validator's script does not quote its arguments,
# so it would silently skip files under a path with a space (the bundle is
# "velmora key.lv2"): it is given links to them in a folder whose path has
# none, of its own, since several builds may validate at once.
foreach(_required VALIDATOR BUNDLE)
    if(NOT ${_required})
        message(FATAL_ERROR "${_required} is not given")
    endif()
endforeach()
file(GLOB _files "${BUNDLE}/*.ttl")
if(NOT _files)
    message(FATAL_ERROR "No Turtle files in ${BUNDLE}")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/ScratchFolder.cmake")
velmora_make_scratch_folder(WORK_DIR velmora-lv2-validate)
set(_links)
foreach(_file IN LISTS _files)
    get_filename_component(_name "${_file}" NAME)
    file(CREATE_LINK "${_file}" "${WORK_DIR}/${_name}" SYMBOLIC)
    list(APPEND _links "${WORK_DIR}/${_name}")
endforeach()

execute_process(COMMAND "${VALIDATOR}" ${_links}
    RESULT_VARIABLE _result
    OUTPUT_VARIABLE _output
    ERROR_VARIABLE _output)
file(REMOVE_RECURSE "${WORK_DIR}")
message("${_output}")

if(NOT _result EQUAL 0 OR NOT _output MATCHES "Found 0 errors")
    message(FATAL_ERROR "lv2_validate found faults in ${BUNDLE}")
endif()
