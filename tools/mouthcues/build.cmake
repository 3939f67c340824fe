# mouthcues, our speech-to-mouths tool, linked statically so that an installed copy needs
# nothing of the machine but the kernel. It and its speech model land in <build>/mouthcues,
# laid out as the program installs them.
set(MOUTHCUES_DIR "${CMAKE_BINARY_DIR}/mouthcues")
set(MOUTHCUES_MODEL "/usr/share/pocketsphinx/model/en-us" CACHE PATH "The pocketsphinx en-us model")
find_path(POCKETSPHINX_INCLUDE pocketsphinx.h PATH_SUFFIXES pocketsphinx REQUIRED)
find_path(SPHINXBASE_INCLUDE sphinxbase/err.h PATHS /usr/include/${CMAKE_LIBRARY_ARCHITECTURE} REQUIRED)
find_library(POCKETSPHINX_STATIC libpocketsphinx.a REQUIRED)
find_library(SPHINXBASE_STATIC libsphinxbase.a REQUIRED)

set(MOUTHCUES_SOURCES
  "${CMAKE_SOURCE_DIR}/tools/mouthcues/mouth_shapes.cpp"
  "${CMAKE_SOURCE_DIR}/tools/mouthcues/noise_floor.cpp"
  "${CMAKE_SOURCE_DIR}/tools/mouthcues/phone_sound.cpp"
  "${CMAKE_SOURCE_DIR}/tools/mouthcues/wav_file.cpp")
add_executable(mouthcues "${CMAKE_SOURCE_DIR}/tools/mouthcues/main.cpp"
  "${CMAKE_SOURCE_DIR}/tools/mouthcues/phone_recognizer.cpp" ${MOUTHCUES_SOURCES})
target_include_directories(mouthcues PRIVATE "${POCKETSPHINX_INCLUDE}" "${SPHINXBASE_INCLUDE}"
  "${SPHINXBASE_INCLUDE}/sphinxbase")
target_link_options(mouthcues PRIVATE -static -s)
target_link_libraries(mouthcues PRIVATE "${POCKETSPHINX_STATIC}" "${SPHINXBASE_STATIC}" m Threads::Threads)
set_target_properties(mouthcues PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${MOUTHCUES_DIR}")

# The files of an install, by their place in it: the tool, its licence text and the model
# (the acoustic model and the phone language model).
set(MOUTHCUES_MODEL_FILES README feat.params mdef means noisedict sendump transition_matrices variances)
set(MOUTHCUES_INSTALL_FILES "mouthcues=$<TARGET_FILE:mouthcues>"
  "LICENSE=${CMAKE_SOURCE_DIR}/tools/mouthcues/LICENSE")
set(MOUTHCUES_COPIES)
foreach(name ${MOUTHCUES_MODEL_FILES})
  list(APPEND MOUTHCUES_INSTALL_FILES "model/en-us/${name}=${MOUTHCUES_MODEL}/en-us/${name}")
  list(APPEND MOUTHCUES_COPIES "${MOUTHCUES_DIR}/model/en-us/${name}")
  configure_file("${MOUTHCUES_MODEL}/en-us/${name}" "${MOUTHCUES_DIR}/model/en-us/${name}" COPYONLY)
endforeach()
list(APPEND MOUTHCUES_INSTALL_FILES "model/en-us-phone.lm.bin=${MOUTHCUES_MODEL}/en-us-phone.lm.bin")
configure_file("${MOUTHCUES_MODEL}/en-us-phone.lm.bin" "${MOUTHCUES_DIR}/model/en-us-phone.lm.bin" COPYONLY)

# The tool's own tests: the phone table, the cue rules and the WAV reader, and whole runs on
# espeak-ng speech, some with its phoneme timing (tools/mouthcues/testing, shared with the
# accuracy benchmark).
find_program(ESPEAK_NG espeak-ng REQUIRED)
find_library(ESPEAK_NG_LIBRARY espeak-ng REQUIRED)
find_library(SOXR_LIBRARY soxr REQUIRED)
file(GLOB MOUTHCUES_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/mouthcues/tests/*.cpp")
add_executable(mouthcues_tests ${MOUTHCUES_TEST_SOURCES} ${MOUTHCUES_SOURCES}
  "${CMAKE_SOURCE_DIR}/tools/mouthcues/testing/timed_speech.cpp")
target_include_directories(mouthcues_tests PRIVATE "${CMAKE_SOURCE_DIR}/tools/mouthcues"
  "${CMAKE_SOURCE_DIR}/tools/mouthcues/testing")
target_link_libraries(mouthcues_tests PRIVATE GTest::gtest GTest::gtest_main "${ESPEAK_NG_LIBRARY}" "${SOXR_LIBRARY}")
target_compile_definitions(mouthcues_tests PRIVATE MOUTHCUES_TOOL="$<TARGET_FILE:mouthcues>"
  KIVO_ESPEAK_NG="${ESPEAK_NG}" KIVO_FFMPEG="${FFMPEG}")
add_dependencies(mouthcues_tests mouthcues)
gtest_discover_tests(mouthcues_tests TEST_PREFIX "mouthcues." DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
