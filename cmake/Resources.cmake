# Pictures, font and help text compiled into the plug-in.
file(GLOB VELMORA_EMBEDDED CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/embedded/*)
if(NOT VELMORA_EMBEDDED)
    set(VELMORA_EMBEDDED ${CMAKE_CURRENT_SOURCE_DIR}/resources/embedded/README.txt)
endif()

# The editor's typeface comes from a Debian font package at build time and is
# embedded as VelmoraBinaryData::velmora_font_ttf. The copy keeps that resource
# name whatever the package calls its file.
set(VELMORA_FONT_NAME Roboto-Regular.ttf)
set(VELMORA_FONT_PACKAGE fonts-roboto-unhinted)
find_file(VELMORA_FONT_FILE ${VELMORA_FONT_NAME}
    PATHS /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF /usr/share/fonts/truetype/roboto/unhinted /usr/share/fonts/truetype /usr/share/fonts
    PATH_SUFFIXES RobotoTTF
    DOC "TrueType font embedded as the editor's typeface")
if(NOT VELMORA_FONT_FILE OR NOT EXISTS "${VELMORA_FONT_FILE}")
    unset(VELMORA_FONT_FILE CACHE)
    message(FATAL_ERROR
        "The editor's font ${VELMORA_FONT_NAME} was not found. Install the Debian package "
        "${VELMORA_FONT_PACKAGE} (apt-get install ${VELMORA_FONT_PACKAGE}; tools/run does this), "
        "or pass -DVELMORA_FONT_FILE=/path/to/a/font.ttf")
endif()
# The embedded files and the font, as VelmoraBinaryData in a library
# `target`; the font's copy (at `font_copy`) keeps its resource name.
function(velmora_add_binary_data target font_copy)
    configure_file(${VELMORA_FONT_FILE} ${font_copy} COPYONLY)
    juce_add_binary_data(${target}
        HEADER_NAME VelmoraBinaryData.h
        NAMESPACE VelmoraBinaryData
        SOURCES ${ARGN} ${font_copy})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

set(VELMORA_GENERATED_FONT ${CMAKE_CURRENT_BINARY_DIR}/generated/velmora_font.ttf)
velmora_add_binary_data(VelmoraResources ${VELMORA_GENERATED_FONT} ${VELMORA_EMBEDDED})

# The framework regenerates the binary data only when the list of files
# changes, not their contents: without this, a re-drawn picture would keep
# its old bytes in an incremental build. BinaryData1.cpp is the first output
# of the framework's generation step (JUCE 7's juce_add_binary_data).
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_VelmoraResources/JuceLibraryCode/BinaryData1.cpp
    APPEND
    DEPENDS ${VELMORA_EMBEDDED} ${VELMORA_GENERATED_FONT})
