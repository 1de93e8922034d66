# The sound reference: the engine as it was before its speed work (with its
# polyphony gain stepping per sample, which changed the sound), built from
# the repository's history, renders the repeatable sound runs, and a
# test holds today's engine to within -100 dB of it. Faster forms that change
# last bits (a vectorised arctangent, lines summed side by side) are allowed
# that far and no further.
#
# The reference sources are taken with `git archive` from the commit below
# and built in the build tree as a project of their own (only their
# velmora_sound_run program). Without git or that commit (a source tarball, a
# squashed history) the test reports itself skipped.
set(VELMORA_SOUND_REFERENCE_COMMIT "a389684880c5c844935f1b0f42b380245ee557a5")
option(VELMORA_SOUND_REFERENCE "Build the reference engine for the sound tolerance test" ON)

set(VELMORA_REFERENCE_RENDER "")
if(VELMORA_SOUND_REFERENCE AND BUILD_TESTING)
    find_package(Git QUIET)
    set(reference_root ${CMAKE_BINARY_DIR}/sound-reference)
    set(reference_source ${reference_root}/${VELMORA_SOUND_REFERENCE_COMMIT})

    if(GIT_FOUND AND NOT EXISTS ${reference_source}/CMakeLists.txt)
        file(REMOVE_RECURSE ${reference_root})
        file(MAKE_DIRECTORY ${reference_root})
        execute_process(
            COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} archive --format=tar
                    -o ${reference_root}/source.tar ${VELMORA_SOUND_REFERENCE_COMMIT}
            RESULT_VARIABLE archive_result
            OUTPUT_QUIET ERROR_QUIET)
        if(archive_result EQUAL 0)
            file(ARCHIVE_EXTRACT INPUT ${reference_root}/source.tar DESTINATION ${reference_source})
        endif()
        file(REMOVE ${reference_root}/source.tar)
    endif()

    if(EXISTS ${reference_source}/CMakeLists.txt)
        include(ExternalProject)
        cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
        ExternalProject_Add(velmora_sound_reference
            SOURCE_DIR ${reference_source}
            BINARY_DIR ${reference_root}/build
            CMAKE_ARGS
                -DCMAKE_BUILD_TYPE=Release
                -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
                -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
                -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
                -DVELMORA_SOUND_REFERENCE=OFF
                # The reference sources name the font of their day; the sound
                # runs draw nothing, so today's font serves them.
                -DVELMORA_FONT_FILE=${VELMORA_FONT_FILE}
            BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target velmora_sound_run --parallel ${cores}
            INSTALL_COMMAND ""
            BUILD_BYPRODUCTS ${reference_root}/build/tests/velmora_sound_run)
        set(VELMORA_REFERENCE_RENDER ${reference_root}/build/tests/velmora_sound_run)
    else()
        message(WARNING "Sound reference ${VELMORA_SOUND_REFERENCE_COMMIT} not available from git: "
                        "the sound tolerance test will be skipped")
    endif()
endif()
