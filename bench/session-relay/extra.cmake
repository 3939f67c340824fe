# The session relay benchmark: one program that is the host, the guest or the raw echo peer.
add_executable(session_relay_bench "${CMAKE_SOURCE_DIR}/bench/session-relay/session_relay_bench.cpp")
target_link_libraries(session_relay_bench PRIVATE kivo_core)
