# A small VST3 host of the project's own, built on the SDK's interfaces alone
# (no framework), that loads the built bundle and opens two editors on one
# shared Linux run loop. It needs a display, so it is labelled gui (run it
# under xvfb-run; it takes its turn on the display with the other window
# tests), and e2e since it works on the bundle.
set(_velmora_vst3_sdk "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
set(_velmora_runloop_test "${PROJECT_SOURCE_DIR}/tests/e2e/SharedRunLoopTest.cpp")

add_executable(velmora_runloop_tests
    ${_velmora_runloop_test}
    ${_velmora_vst3_sdk}/pluginterfaces/base/funknown.cpp)
velmora_enable_warnings(${_velmora_runloop_test})
target_include_directories(velmora_runloop_tests SYSTEM PRIVATE ${_velmora_vst3_sdk})
target_compile_definitions(velmora_runloop_tests PRIVATE
    VELMORA_VST3_BUNDLE="$<GENEX_EVAL:$<TARGET_PROPERTY:VelmoraKey_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
target_link_libraries(velmora_runloop_tests PRIVATE GTest::gtest_main X11 ${CMAKE_DL_LIBS})
add_dependencies(velmora_runloop_tests VelmoraKey_VST3)
velmora_add_display_tests(velmora_runloop_tests ${_velmora_runloop_test})
