# screen_grab against a bare XGetImage of the root.
add_executable(picker_grab_bench "${CMAKE_CURRENT_LIST_DIR}/grab_bench.cpp")
target_link_libraries(picker_grab_bench PRIVATE kivo_core)
