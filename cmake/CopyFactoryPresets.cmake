# cmake -DSOURCE=<folder> -DDESTINATION=<folder> -P CopyFactoryPresets.cmake
# Makes DESTINATION hold exactly what SOURCE holds (an empty folder when
# SOURCE is missing or empty), so presets removed from the sources disappear
# from the build too.
if(NOT DESTINATION MATCHES "/Presets$")
    message(FATAL_ERROR "refusing to replace '${DESTINATION}': not a Presets folder")
endif()
file(REMOVE_RECURSE "${DESTINATION}")
file(MAKE_DIRECTORY "${DESTINATION}")
if(IS_DIRECTORY "${SOURCE}")
    file(COPY "${SOURCE}/" DESTINATION "${DESTINATION}")
endif()
