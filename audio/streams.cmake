# Stream reception, decoding, output and spectrum: extra libraries and tests.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
target_link_libraries(audio PRIVATE PkgConfig::ALSA)

audivane_add_gtest(NAME audio_output_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/OutputTest.cpp
    LIBS audio TIMEOUT 60)

audivane_add_gtest(NAME audio_stream_kinds_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/StreamKindsTest.cpp
    LIBS audio loopback_fixture PkgConfig::FFMPEG FIXTURES icecast TIMEOUT 180)

audivane_add_gtest(NAME audio_stream_ends_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/StreamEndsTest.cpp
    LIBS audio loopback_fixture PkgConfig::FFMPEG FIXTURES icecast TIMEOUT 180)
