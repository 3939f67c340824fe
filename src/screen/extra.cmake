# The end-to-end tests' and the picker benchmark's helper: coloured windows and screen pixels
# on the X server of the run.
add_executable(x11_test_tool "${CMAKE_SOURCE_DIR}/src/platform/x11/testing/x11_test_tool.cpp")
target_include_directories(x11_test_tool PRIVATE "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(x11_test_tool PRIVATE PkgConfig::X11)
