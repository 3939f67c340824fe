# Our web-process extension: a module WebKit loads into each web process of our views, from
# the folder "web-extensions" beside the executable. It links only WebKit's web-process library.
pkg_check_modules(WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(kivo_bridge_extension MODULE
  "${CMAKE_SOURCE_DIR}/src/platform/gtk/web_extension/bridge_extension.cpp"
  "${CMAKE_SOURCE_DIR}/src/platform/handoff.cpp"
  "${CMAKE_SOURCE_DIR}/src/platform/bridge_channel.cpp")
target_include_directories(kivo_bridge_extension PRIVATE "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(kivo_bridge_extension PRIVATE PkgConfig::WEB_EXTENSION)
set_target_properties(kivo_bridge_extension PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/web-extensions"
  CXX_VISIBILITY_PRESET hidden)
add_dependencies(kivo kivo_bridge_extension)
