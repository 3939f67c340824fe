# Shared sessions: the router client and the fuzzer of the handshake's text work. (Every session
# test runs in a private network namespace through tests/launcher.sh.)

pkg_check_modules(MINIUPNPC REQUIRED IMPORTED_TARGET miniupnpc)
target_link_libraries(kivo_core PUBLIC PkgConfig::MINIUPNPC)

# Fuzzing the hello judgement, the answer reader and the frames' text check with libFuzzer (clang, separately from
# the main build's compiler). `ctest -L fuzz` runs it for 60 s; run the program by hand with
# a longer -max_total_time for a deeper search (build/fuzzers/sessions_handshake_fuzzer).
find_program(KIVO_CLANGXX NAMES clang++ clang++-14)
if(KIVO_CLANGXX)
  # Not in the build folder's top level, where the target of the same name would shadow it.
  set(sessions_fuzzer "${CMAKE_BINARY_DIR}/fuzzers/sessions_handshake_fuzzer")
  set(sessions_fuzz_sources
      "${CMAKE_SOURCE_DIR}/src/sessions/handshake.cpp"
      "${CMAKE_SOURCE_DIR}/src/platform/base/utf8.cpp"
      "${CMAKE_SOURCE_DIR}/src/sessions/tests/fuzz/handshake_fuzzer.cpp")
  add_custom_command(
    OUTPUT "${sessions_fuzzer}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/fuzzers"
    COMMAND "${KIVO_CLANGXX}" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I "${CMAKE_SOURCE_DIR}/src" ${sessions_fuzz_sources}
            -o "${sessions_fuzzer}"
    DEPENDS ${sessions_fuzz_sources} "${CMAKE_SOURCE_DIR}/src/sessions/handshake.h"
            "${CMAKE_SOURCE_DIR}/src/platform/base/utf8.h"
    COMMENT "Building the session handshake fuzzer")
  add_custom_target(sessions_handshake_fuzzer ALL DEPENDS "${sessions_fuzzer}")
  # New inputs go to the build's own corpus; the seeds in the source tree are only read.
  set(sessions_fuzz_corpus "${CMAKE_BINARY_DIR}/sessions_handshake_corpus")
  file(MAKE_DIRECTORY "${sessions_fuzz_corpus}")
  add_test(NAME sessions_handshake_fuzz
           COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=1
                   "${sessions_fuzzer}" -max_total_time=60 -timeout=5 -rss_limit_mb=1024
                   "${sessions_fuzz_corpus}" "${CMAKE_SOURCE_DIR}/src/sessions/tests/fuzz/corpus")
  set_tests_properties(sessions_handshake_fuzz PROPERTIES LABELS "fuzz;sessions" TIMEOUT 180)
endif()
