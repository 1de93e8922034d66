# The sound reference: the engine as it was before its speed work (with its
# polyphony gain stepping per sample, which changed the sound), built from
# the repository's history, renders the repeatable sound runs, and a test
# holds today's engine to within -100 dB of it. Faster forms that change
# last bits (a vectorised arctangent, lines summed side by side) are allowed
# that far and no further.
#
# The reference sources are taken with `git archive` from that commit, and
# only the product's sources and the sound runner are compiled, against the
# framework this build has already compiled into the plug-in's shared code
# (the framework is the same; only the product's code differs). The
# reference's own objects come first on the link line, so none of today's
# product code is taken from the shared code; a check after linking makes
# sure of it. Without git or that commit (a source tarball, a squashed
# history) the test reports itself skipped.
set(VELMORA_SOUND_REFERENCE_COMMIT "a389684880c5c844935f1b0f42b380245ee557a5")
option(VELMORA_SOUND_REFERENCE "Build the reference engine for the sound tolerance test" ON)

set(VELMORA_REFERENCE_RENDER "")
if(VELMORA_SOUND_REFERENCE AND BUILD_TESTING)
    find_package(Git QUIET)
    set(reference_root ${CMAKE_BINARY_DIR}/sound-reference)
    set(reference_source ${reference_root}/${VELMORA_SOUND_REFERENCE_COMMIT})

    if(GIT_FOUND AND NOT EXISTS ${reference_source}/engine)
        file(REMOVE_RECURSE ${reference_root})
        file(MAKE_DIRECTORY ${reference_root})
        execute_process(
            COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} archive --format=tar
                    -o ${reference_root}/source.tar ${VELMORA_SOUND_REFERENCE_COMMIT}
                    engine presets lookandfeel editor resources/embedded tests
            RESULT_VARIABLE archive_result
            OUTPUT_QUIET ERROR_QUIET)
        if(archive_result EQUAL 0)
            file(ARCHIVE_EXTRACT INPUT ${reference_root}/source.tar DESTINATION ${reference_source})
        endif()
        file(REMOVE ${reference_root}/source.tar)
    endif()

    if(EXISTS ${reference_source}/tests/sound/SoundRunMain.cpp)
        # The reference's pictures and help text, with today's font: the
        # sound runs draw nothing, but its editor code names these resources.
        file(GLOB reference_embedded ${reference_source}/resources/embedded/*)
        velmora_add_binary_data(VelmoraReferenceResources
            ${reference_root}/font/velmora_font.ttf ${reference_embedded})

        file(GLOB_RECURSE reference_sources
            ${reference_source}/engine/*.cpp
            ${reference_source}/presets/*.cpp
            ${reference_source}/lookandfeel/*.cpp
            ${reference_source}/editor/*.cpp)
        add_executable(velmora_reference_sound_run ${reference_sources}
            ${reference_source}/tests/sound/SoundRunMain.cpp
            ${reference_source}/tests/sound/SoundRuns.cpp)
        velmora_use_shared_code_settings(velmora_reference_sound_run)
        # Its own headers and resources before today's.
        target_include_directories(velmora_reference_sound_run BEFORE PRIVATE
            ${reference_source}
            $<TARGET_PROPERTY:VelmoraReferenceResources,INTERFACE_INCLUDE_DIRECTORIES>)
        target_precompile_headers(velmora_reference_sound_run REUSE_FROM velmora_product)
        # Pedantic as the precompiled header was made, quiet: these sources
        # are history, not ours to police.
        target_compile_options(velmora_reference_sound_run PRIVATE -Wpedantic -w)
        set(reference_map ${reference_root}/velmora_reference_sound_run.map)
        target_link_options(velmora_reference_sound_run PRIVATE -Wl,-Map=${reference_map})
        target_link_libraries(velmora_reference_sound_run PRIVATE VelmoraReferenceResources VelmoraKey)
        add_custom_command(TARGET velmora_reference_sound_run POST_BUILD
            COMMAND ${CMAKE_COMMAND} -DMAP=${reference_map}
                    -P ${PROJECT_SOURCE_DIR}/cmake/CheckReferenceLink.cmake
            VERBATIM)
        set(VELMORA_REFERENCE_RENDER $<TARGET_FILE:velmora_reference_sound_run>)
    else()
        message(WARNING "Sound reference ${VELMORA_SOUND_REFERENCE_COMMIT} not available from git: "
                        "the sound tolerance test will be skipped")
    endif()
endif()
