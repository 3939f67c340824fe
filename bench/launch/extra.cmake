add_executable(bench_bare_webview "${CMAKE_SOURCE_DIR}/bench/launch/bare_webview.cpp")
target_link_libraries(bench_bare_webview PRIVATE PkgConfig::WEBKIT)
