# How closely the lip-sync tool's mouths follow speech whose phoneme timing is known.
# Read before or after the tool's own build file: both look the libraries up.
find_library(ESPEAK_NG_LIBRARY espeak-ng REQUIRED)
find_library(SOXR_LIBRARY soxr REQUIRED)
add_executable(lipsync_accuracy_bench "${CMAKE_CURRENT_LIST_DIR}/lipsync_accuracy.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/phoneme_mouths.cpp" "${CMAKE_CURRENT_LIST_DIR}/mouth_score.cpp"
  "${CMAKE_SOURCE_DIR}/tools/mouthcues/testing/timed_speech.cpp")
target_include_directories(lipsync_accuracy_bench PRIVATE "${CMAKE_SOURCE_DIR}/tools/mouthcues/testing")
target_link_libraries(lipsync_accuracy_bench PRIVATE "${ESPEAK_NG_LIBRARY}" "${SOXR_LIBRARY}")
target_compile_definitions(lipsync_accuracy_bench PRIVATE MOUTHCUES_TOOL="$<TARGET_FILE:mouthcues>"
  SENTENCES="${CMAKE_CURRENT_LIST_DIR}/sentences.txt")
add_dependencies(lipsync_accuracy_bench mouthcues)
