# Strict warnings for the product's own sources only: the framework's module
# sources are compiled into the same targets and are not ours to police.
set(VELMORA_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wsign-compare -Wunreachable-code
    -Wcast-align -Woverloaded-virtual -Wreorder -Wzero-as-null-pointer-constant
    -Wredundant-decls -Wno-ignored-qualifiers -Winvalid-pch)

function(velmora_enable_warnings)
    foreach(source IN LISTS ARGN)
        set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS ${VELMORA_WARNING_FLAGS})
    endforeach()
endfunction()
