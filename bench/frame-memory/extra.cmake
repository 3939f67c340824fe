# Memory a session reader holds for frames announced far larger than what has arrived.
add_executable(frame_memory_bench "${CMAKE_SOURCE_DIR}/bench/frame-memory/frame_memory_bench.cpp")
target_link_libraries(frame_memory_bench PRIVATE kivo_core)
