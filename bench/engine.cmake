# The recording engine on the loopback Icecast: start time of many stations (some of them on a
# server that never answers), rotations on time while reconnection passes run, the stop, no sound
# lost, drops and their log lines past the machine's capacity, our CPU per station. The soak of the headless recorder (resident
# memory over hours of clock time, a source that drops now and then) is bench/engine_soak.py.
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_link_libraries(engine_bench PRIVATE recorder_engine audio common Qt6::Core)
set_target_properties(engine_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
