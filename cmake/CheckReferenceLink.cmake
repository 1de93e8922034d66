# cmake -DMAP=<linker map> -P CheckReferenceLink.cmake
# The reference sound runner must take only the framework from the plug-in's
# shared code: a product object or today's resources pulled in from there
# would mix today's engine into the reference.
file(READ "${MAP}" map)
string(REGEX MATCHALL "SharedCode\\.a\\([^)]*\\)|libVelmoraResources\\.a\\([^)]*\\)" members "${map}")
list(REMOVE_DUPLICATES members)
foreach(member IN LISTS members)
    if(NOT member MATCHES "SharedCode\\.a\\(juce_")
        message(FATAL_ERROR "The sound reference took ${member} from today's build")
    endif()
endforeach()
