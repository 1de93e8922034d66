# The two background pictures that the editor's "picture" switch chooses
# between are files beside the plug-in, not embedded: the VST3 bundle's
# Contents/Resources, the LV2 bundle and the folder of the standalone app. Only the build
# directory is touched.
set(VELMORA_BACKGROUND_PICTURES
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/backgrounds/picture_key.png
    ${CMAKE_CURRENT_SOURCE_DIR}/resources/backgrounds/plain_key.png)

function(velmora_copy_background_pictures target destination)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${destination}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELMORA_BACKGROUND_PICTURES} ${destination}
        VERBATIM)
    # A changed picture relinks the target, which runs the copy again.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VELMORA_BACKGROUND_PICTURES})
endfunction()

velmora_copy_background_pictures(VelmoraKey_VST3 "$<TARGET_FILE_DIR:VelmoraKey_VST3>/../Resources")
velmora_copy_background_pictures(VelmoraKey_LV2 "$<TARGET_FILE_DIR:VelmoraKey_LV2>")
velmora_copy_background_pictures(VelmoraKey_Standalone "$<TARGET_FILE_DIR:VelmoraKey_Standalone>")
