# The encoder side of the sound layer: its tests, our AAC encoder program and the build's
# "Encoders" folder beside the programs.

audivane_add_gtest(NAME audio_command_line_test
                   SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/CommandLineTest.cpp
                   LIBS audio
                   TIMEOUT 30)
