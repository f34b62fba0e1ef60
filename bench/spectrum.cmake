# One spectrum frame of the recorder's window, 2-D bars and 3-D view, drawn and painted.
add_executable(spectrum_views_bench ${CMAKE_CURRENT_LIST_DIR}/spectrum_views_bench.cpp)
target_link_libraries(spectrum_views_bench PRIVATE recorder_ui_demo)
set_target_properties(spectrum_views_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
