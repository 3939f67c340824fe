# The native export job fed frames from memory, the page export benchmark's reference.
add_executable(export_from_memory_bench "${CMAKE_CURRENT_LIST_DIR}/from_memory.cpp")
target_link_libraries(export_from_memory_bench PRIVATE kivo_core)
target_compile_definitions(export_from_memory_bench PRIVATE KIVO_FFMPEG="${FFMPEG}")
