# Pictures, font and help text compiled into the plug-in.
file(GLOB VELMORA_EMBEDDED CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/embedded/*)
if(NOT VELMORA_EMBEDDED)
    set(VELMORA_EMBEDDED ${CMAKE_CURRENT_SOURCE_DIR}/resources/embedded/README.txt)
endif()
juce_add_binary_data(VelmoraResources
    HEADER_NAME VelmoraBinaryData.h
    NAMESPACE VelmoraBinaryData
    SOURCES ${VELMORA_EMBEDDED})
set_target_properties(VelmoraResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
