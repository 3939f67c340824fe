add_executable(bench_bridge_native "${CMAKE_SOURCE_DIR}/bench/bridge/bridge_native.cpp")
target_link_libraries(bench_bridge_native PRIVATE kivo_core)
