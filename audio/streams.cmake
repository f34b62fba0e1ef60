# Stream reception, decoding, output and spectrum: extra libraries and tests.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
target_link_libraries(audio PRIVATE PkgConfig::ALSA)

audivane_add_gtest(NAME audio_output_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/OutputTest.cpp
    LIBS audio LABELS threaded TIMEOUT 60
    ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/tsan.supp")

audivane_add_gtest(NAME audio_stream_kinds_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/StreamKindsTest.cpp
    LIBS audio loopback_fixture PkgConfig::FFMPEG FIXTURES icecast LABELS threaded TIMEOUT 180)

audivane_add_gtest(NAME audio_stream_ends_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/StreamEndsTest.cpp
    LIBS audio loopback_fixture PkgConfig::FFMPEG FIXTURES icecast LABELS threaded TIMEOUT 180)

audivane_add_gtest(NAME audio_stream_encoder_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/StreamEncoderTest.cpp
    LIBS audio loopback_fixture PkgConfig::FFMPEG FIXTURES icecast LABELS threaded TIMEOUT 240)
audivane_add_gtest(NAME audio_sound_device_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/SoundDeviceTest.cpp
    LIBS audio loopback_fixture PkgConfig::FFMPEG FIXTURES icecast sound_server LABELS threaded TIMEOUT 60
    ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/tsan.supp")

audivane_add_gtest(NAME audio_stream_https_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/StreamHttpsTest.cpp
    LIBS audio loopback_fixture PkgConfig::FFMPEG FIXTURES icecast LABELS threaded TIMEOUT 60)

# The real encoders, from the "Encoders" folder beside the programs (made by the encoder part).
foreach(encoders audivane_encoder_links audivane_aac_encoder audivane_lame_launcher)
    foreach(test audio_stream_encoder_test audio_stream_https_test audio_sound_device_test)
        if(TARGET ${encoders} AND TARGET ${test})
            add_dependencies(${test} ${encoders})
        endif()
    endforeach()
endforeach()

audivane_add_gtest(NAME audio_stream_concurrency_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/StreamConcurrencyTest.cpp
    LIBS audio loopback_fixture PkgConfig::FFMPEG FIXTURES icecast LABELS threaded TIMEOUT 180)

audivane_add_gtest(NAME audio_server_text_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/ServerTextTest.cpp LIBS audio TIMEOUT 60)
if(TARGET audio_server_text_test)
    target_include_directories(audio_server_text_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()

audivane_add_gtest(NAME audio_stream_hostile_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/StreamHostileTest.cpp
    LIBS audio loopback_fixture PkgConfig::FFMPEG FIXTURES icecast LABELS threaded TIMEOUT 240)

# The tests that record through the tiny test encoder.
foreach(test audio_stream_encoder_test audio_stream_concurrency_test audio_stream_hostile_test)
    if(TARGET ${test})
        target_compile_definitions(${test} PRIVATE AUDIO_TEST_ENCODER="$<TARGET_FILE:audio_test_encoder>")
        add_dependencies(${test} audio_test_encoder)
    endif()
endforeach()

# Copying a stream's own frames instead of encoding them.
audivane_add_gtest(NAME audio_stream_copy_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/StreamCopyTest.cpp
    LIBS audio loopback_fixture PkgConfig::FFMPEG FIXTURES icecast LABELS threaded TIMEOUT 180
    ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/tsan-ffmpeg.supp")

# A chained Ogg stream copied: a file for each run of logical streams with the same headers.
audivane_add_gtest(NAME audio_stream_copy_chain_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/StreamCopyChainTest.cpp
    LIBS audio loopback_fixture PkgConfig::FFMPEG FIXTURES icecast LABELS threaded TIMEOUT 180
    ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/streams/tsan-ffmpeg.supp")
