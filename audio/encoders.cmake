# The encoder side of the sound layer: its tests, our AAC encoder program and the build's
# "Encoders" folder beside the programs.

audivane_add_gtest(NAME audio_command_line_test
                   SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/CommandLineTest.cpp
                   LIBS audio
                   TIMEOUT 30)

# A stand-in encoder the tests start like a real one (copies, hangs, fails).
add_executable(audio_test_encoder ${CMAKE_CURRENT_SOURCE_DIR}/tests/TestEncoder.cpp)
set_target_properties(audio_test_encoder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

audivane_add_gtest(NAME audio_encoder_feed_test
                   SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/EncoderFeedTest.cpp
                   LIBS audio
                   LABELS threaded
                   TIMEOUT 120)
if(TARGET audio_encoder_feed_test)
    target_include_directories(audio_encoder_feed_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_compile_definitions(audio_encoder_feed_test PRIVATE
                               AUDIO_TEST_ENCODER="$<TARGET_FILE:audio_test_encoder>")
    add_dependencies(audio_encoder_feed_test audio_test_encoder)
endif()

# The "Encoders" folder beside the programs holds the four encoder programs under the names
# the recorder looks for: links to Debian's oggenc (as "oggenc2") and opusenc, our launcher
# of Debian's lame as "lame" (it takes out the Windows-only --priority option of the MP3
# command line), and "fdkaac": a real fdkaac where one is installed, else our AAC encoder.
set(AUDIVANE_ENCODERS_DIR ${AUDIVANE_BIN_DIR}/Encoders)
find_program(AUDIVANE_LAME_PROGRAM lame)
find_program(AUDIVANE_OGGENC_PROGRAM oggenc)
find_program(AUDIVANE_OPUSENC_PROGRAM opusenc)
find_program(AUDIVANE_FDKAAC_PROGRAM fdkaac)

add_executable(audivane_aac_encoder ${CMAKE_CURRENT_SOURCE_DIR}/tools/AacEncoder.cpp)
target_link_libraries(audivane_aac_encoder PRIVATE PkgConfig::FFMPEG)
set_target_properties(audivane_aac_encoder PROPERTIES OUTPUT_NAME fdkaac)
if(AUDIVANE_FDKAAC_PROGRAM)
    set_target_properties(audivane_aac_encoder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
else()
    set_target_properties(audivane_aac_encoder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${AUDIVANE_ENCODERS_DIR})
endif()

set(_encoder_links)
foreach(pair "OGGENC;oggenc2" "OPUSENC;opusenc" "FDKAAC;fdkaac")
    list(GET pair 0 key)
    list(GET pair 1 name)
    if(AUDIVANE_${key}_PROGRAM)
        list(APPEND _encoder_links COMMAND ${CMAKE_COMMAND} -E create_symlink
             ${AUDIVANE_${key}_PROGRAM} ${AUDIVANE_ENCODERS_DIR}/${name})
    elseif(NOT key STREQUAL "FDKAAC")
        message(WARNING "${name}: encoder program not found; the recorder will not find Encoders/${name}")
    endif()
endforeach()
add_custom_target(audivane_encoder_links ALL
                  COMMAND ${CMAKE_COMMAND} -E make_directory ${AUDIVANE_ENCODERS_DIR}
                  ${_encoder_links}
                  COMMENT "Linking the encoder programs into ${AUDIVANE_ENCODERS_DIR}"
                  VERBATIM)

if(AUDIVANE_LAME_PROGRAM)
    add_executable(audivane_lame_launcher ${CMAKE_CURRENT_SOURCE_DIR}/tools/LameLauncher.cpp)
    target_compile_definitions(audivane_lame_launcher PRIVATE LAME_PROGRAM="${AUDIVANE_LAME_PROGRAM}")
    set_target_properties(audivane_lame_launcher PROPERTIES OUTPUT_NAME lame
                          RUNTIME_OUTPUT_DIRECTORY ${AUDIVANE_ENCODERS_DIR})
else()
    message(WARNING "lame: encoder program not found; the recorder will not find Encoders/lame")
endif()

audivane_add_gtest(NAME audio_encoder_command_lines_test
                   SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/EncoderCommandLinesTest.cpp
                   LIBS audio PkgConfig::FFMPEG
                   LABELS threaded
                   TIMEOUT 120)
if(TARGET audio_encoder_command_lines_test)
    target_include_directories(audio_encoder_command_lines_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_compile_definitions(audio_encoder_command_lines_test PRIVATE
                               AUDIVANE_ENCODERS_DIR="${AUDIVANE_ENCODERS_DIR}"
                               AUDIO_OWN_AAC_ENCODER="$<TARGET_FILE:audivane_aac_encoder>")
    add_dependencies(audio_encoder_command_lines_test audivane_aac_encoder audivane_encoder_links)
    if(TARGET audivane_lame_launcher)
        add_dependencies(audio_encoder_command_lines_test audivane_lame_launcher)
    endif()
endif()
