# The file player: decoding a recording into the output, its controls and events.
audivane_add_gtest(NAME audio_file_player_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/player/FilePlayerTest.cpp
    LIBS audio LABELS threaded TIMEOUT 120)
if(TARGET audio_file_player_test)
    target_include_directories(audio_file_player_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
