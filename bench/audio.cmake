# Stations recorded at once through the sound layer (run on demand, loopback servers up):
#   audio_streams_bench [N] [S] [lame|null|none]
add_executable(audio_streams_bench ${CMAKE_CURRENT_SOURCE_DIR}/audio_streams_bench.cpp)
# The allocator is set up as the recorder sets it, so that the figures are the recorder's.
target_link_libraries(audio_streams_bench PRIVATE audio loopback_fixture common)
target_compile_definitions(audio_streams_bench PRIVATE AUDIVANE_ENCODERS_DIR="${AUDIVANE_BIN_DIR}/Encoders"
                                                   AUDIVANE_TEST_ENCODER="$<TARGET_FILE:audio_test_encoder>")
add_dependencies(audio_streams_bench audio_test_encoder)
set_target_properties(audio_streams_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
