# Factory presets: the files in resources/presets go into the VST3 bundle's
# Contents/Resources/Presets and into a "Presets" folder in the LV2 bundle and
# beside the standalone app, where the plug-in looks for them. Only the build directory is touched.
set(VELMORA_FACTORY_PRESET_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/resources/presets)
file(GLOB_RECURSE VELMORA_FACTORY_PRESET_FILES CONFIGURE_DEPENDS ${VELMORA_FACTORY_PRESET_SOURCE}/*)

function(velmora_copy_factory_presets target destination)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND}
            -DSOURCE=${VELMORA_FACTORY_PRESET_SOURCE}
            -DDESTINATION=${destination}
            -P ${PROJECT_SOURCE_DIR}/cmake/CopyFactoryPresets.cmake
        VERBATIM)
    # A changed preset relinks the target, which runs the copy again.
    if(VELMORA_FACTORY_PRESET_FILES)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VELMORA_FACTORY_PRESET_FILES})
    endif()
endfunction()

velmora_copy_factory_presets(VelmoraKey_VST3 "$<TARGET_FILE_DIR:VelmoraKey_VST3>/../Resources/Presets")
velmora_copy_factory_presets(VelmoraKey_LV2 "$<TARGET_FILE_DIR:VelmoraKey_LV2>/Presets")
velmora_copy_factory_presets(VelmoraKey_Standalone "$<TARGET_FILE_DIR:VelmoraKey_Standalone>/Presets")
