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
                   TIMEOUT 120)
if(TARGET audio_encoder_feed_test)
    target_include_directories(audio_encoder_feed_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_compile_definitions(audio_encoder_feed_test PRIVATE
                               AUDIO_TEST_ENCODER="$<TARGET_FILE:audio_test_encoder>")
    add_dependencies(audio_encoder_feed_test audio_test_encoder)
endif()
