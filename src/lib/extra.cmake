# The call-table fuzzer (src/lib/tests/fuzz): every page call through the same routing as the
# kivo:// scheme, built with clang and libFuzzer as a project of its own (the main build's
# compiler has no libFuzzer). `ctest -L fuzz` runs it for 60 s in a private network namespace;
# leaks are looked for at the end, not after each call: asynchronous calls outlive their input;
# the sanitizer's allocator alone has stalled a call past 10 s on a loaded machine, hence 30 s;
# run build/fuzzers/call_table/call_table_fuzzer by hand (through src/sessions/tests/launcher.sh,
# from /tmp/kivo-call-fuzz, where alone it may write) with a longer -max_total_time, or -jobs,
# for a deeper search.
find_program(KIVO_CLANGXX_CALLS NAMES clang++ clang++-14)
if(KIVO_CLANGXX_CALLS)
  include(ExternalProject)
  set(call_fuzz_dir "${CMAKE_BINARY_DIR}/fuzzers/call_table")
  set(call_fuzz_launcher)
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(call_fuzz_launcher "-DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
  ExternalProject_Add(call_table_fuzzer
    SOURCE_DIR "${CMAKE_SOURCE_DIR}/src/lib/tests/fuzz"
    BINARY_DIR "${call_fuzz_dir}"
    CMAKE_ARGS "-DCMAKE_CXX_COMPILER=${KIVO_CLANGXX_CALLS}" -DCMAKE_BUILD_TYPE=
               "-DKIVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "-DKIVO_VERSION=${PROJECT_VERSION}" ${call_fuzz_launcher}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD OFF)
  # New inputs go to the build's own corpus; the seeds in the source tree are only read.
  set(call_fuzz_corpus "${CMAKE_BINARY_DIR}/call_table_corpus")
  file(MAKE_DIRECTORY "${call_fuzz_corpus}")
  add_test(NAME call_table_fuzz
           COMMAND "${CMAKE_SOURCE_DIR}/src/sessions/tests/launcher.sh" "${CMAKE_COMMAND}" -E env
                   "KIVO_FUZZ_CORPUS=${call_fuzz_corpus}"
                   "KIVO_FUZZ_ARTIFACTS=${call_fuzz_dir}" "${call_fuzz_dir}/call_table_fuzzer"
                   -max_total_time=60 -timeout=30 -rss_limit_mb=2048 -detect_leaks=0 "-artifact_prefix=${call_fuzz_dir}/"
                   "${call_fuzz_corpus}" "${CMAKE_SOURCE_DIR}/src/lib/tests/fuzz/corpus")
  set_tests_properties(call_table_fuzz PROPERTIES LABELS "fuzz;lib" TIMEOUT 180
                       WORKING_DIRECTORY "${call_fuzz_dir}")
endif()
