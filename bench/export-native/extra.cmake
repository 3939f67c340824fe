# Frames per second through export_frame against ffmpeg reading the same frames from a file.
add_executable(export_native_bench "${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp")
target_link_libraries(export_native_bench PRIVATE kivo_core)
target_compile_definitions(export_native_bench PRIVATE KIVO_FFMPEG="${FFMPEG}")
