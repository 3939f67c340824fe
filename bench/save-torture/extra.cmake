add_executable(bench_save_torture "${CMAKE_SOURCE_DIR}/bench/save-torture/save_torture.cpp")
target_link_libraries(bench_save_torture PRIVATE kivo_core)
