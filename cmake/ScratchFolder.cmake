# velmora_make_scratch_folder(<variable> <prefix>): makes a new, empty folder
# in the system's temporary folder (TMPDIR, as mktemp takes it; /tmp where it
# is unset or holds a space, which some tools misread) and sets the variable
# to its path. Scripts that run side by side each get their own.
function(velmora_make_scratch_folder variable prefix)
    set(_temp "$ENV{TMPDIR}")
    if(NOT _temp OR _temp MATCHES " ")
        set(_temp "/tmp")
    endif()
    foreach(_try RANGE 10)
        string(RANDOM LENGTH 16 _suffix)
        set(_folder "${_temp}/${prefix}-${_suffix}")
        if(NOT EXISTS "${_folder}")
            file(MAKE_DIRECTORY "${_folder}")
            set(${variable} "${_folder}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "No unused scratch folder found in ${_temp}")
endfunction()
