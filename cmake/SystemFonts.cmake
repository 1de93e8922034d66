# Characters the embedded font lacks are drawn with a system font that has
# them: fontconfig finds it, FreeType reads the embedded font's character map.
# Only the one file that talks to them gets their compile flags, so the rest
# of the plug-in (and the framework) builds with the flags it had.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    pkg_check_modules(VELMORA_FONT_FALLBACK REQUIRED fontconfig freetype2)
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/lookandfeel/SystemFonts.cpp PROPERTIES
        INCLUDE_DIRECTORIES "${VELMORA_FONT_FALLBACK_INCLUDE_DIRS}"
        COMPILE_OPTIONS "${VELMORA_FONT_FALLBACK_CFLAGS_OTHER}")
    target_link_libraries(VelmoraKey PRIVATE ${VELMORA_FONT_FALLBACK_LINK_LIBRARIES})
endif()
