# The encoder feed's cost per channel (run on demand): audio_encoders_bench [N] [S] [X] [lame|null]
add_executable(audio_encoders_bench ${CMAKE_CURRENT_SOURCE_DIR}/encoders_bench.cpp)
target_link_libraries(audio_encoders_bench PRIVATE audio)
target_include_directories(audio_encoders_bench PRIVATE ${CMAKE_SOURCE_DIR}/audio/src)
target_compile_definitions(audio_encoders_bench PRIVATE AUDIVANE_ENCODERS_DIR="${AUDIVANE_BIN_DIR}/Encoders"
                           AUDIO_TEST_ENCODER="$<TARGET_FILE:audio_test_encoder>")
set_target_properties(audio_encoders_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
