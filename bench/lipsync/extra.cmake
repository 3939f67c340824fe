# Seconds of speech per second through lip_sync against the bare tool on the same recording.
find_program(BENCH_ESPEAK_NG espeak-ng REQUIRED)
add_executable(lipsync_bench "${CMAKE_CURRENT_LIST_DIR}/lipsync_bench.cpp")
target_link_libraries(lipsync_bench PRIVATE kivo_core)
target_compile_definitions(lipsync_bench PRIVATE KIVO_ESPEAK_NG="${BENCH_ESPEAK_NG}" KIVO_FFMPEG="${FFMPEG}")
