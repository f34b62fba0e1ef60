# Copy mode ("sCopiaDireta") against N `ffmpeg -c copy -f segment` processes on the same loopback
# MP3 stream: CPU per second of audio per station, memory, and the largest N kept in pace.
add_executable(copy_bench ${CMAKE_CURRENT_LIST_DIR}/copy_bench.cpp)
target_link_libraries(copy_bench PRIVATE audio common)
set_target_properties(copy_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
