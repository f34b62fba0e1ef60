# Test registration shared by every folder.
#
# audivane_add_gtest(NAME n SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [FIXTURES ...] [ENVIRONMENT ...])
# audivane_add_qtest(...same arguments...)
# Each builds one executable and registers it as one CTest test running on Qt's offscreen
# platform. Every test links test_support (tests/support: Qt printers, a recording message sink,
# waitFor, tone generators). Tests that need the loopback servers name the "icecast" fixture,
# which starts them once for the whole run. Without AUDIVANE_TESTS they do nothing.
#
# Labels select parts of the suite (ctest -L NAME):
#   threaded  the test runs code on several threads (run under ThreadSanitizer by tools/test.sh,
#             which builds only the target threaded_tests: these tests and the programs they run)
#   window    the test shows widgets
#   loopback  the test needs the loopback servers: given to every test that names the "icecast"
#             fixture, never written by hand

function(_audivane_add_test kind)
    if(NOT AUDIVANE_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES;ENVIRONMENT" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    if(kind STREQUAL "gtest")
        target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main
                                                  Threads::Threads)
    else()
        target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} test_support Qt6::Test)
    endif()
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if("icecast" IN_LIST T_FIXTURES)
        list(APPEND T_LABELS loopback)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;AUDIVANE_BIN_DIR=${AUDIVANE_BIN_DIR};AUDIVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENVIRONMENT}")
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if("threaded" IN_LIST T_LABELS)
        set_property(GLOBAL APPEND PROPERTY AUDIVANE_THREADED_TESTS ${T_NAME})
    endif()
    if(T_FIXTURES)
        set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
    endif()
endfunction()

function(audivane_add_gtest)
    _audivane_add_test(gtest ${ARGN})
endfunction()

function(audivane_add_qtest)
    _audivane_add_test(qtest ${ARGN})
endfunction()
