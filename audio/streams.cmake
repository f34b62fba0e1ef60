# Stream reception, decoding, output and spectrum: extra libraries and tests.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
target_link_libraries(audio PRIVATE PkgConfig::ALSA)

audivane_add_gtest(NAME audio_output_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/OutputTest.cpp
    LIBS audio TIMEOUT 60)
