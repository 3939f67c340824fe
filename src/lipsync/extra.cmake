# The lip-sync tool, built from tools/mouthcues, and its files compiled into the program.
include("${CMAKE_SOURCE_DIR}/tools/mouthcues/build.cmake")

set(KIVO_LIPSYNC_CPP "${CMAKE_BINARY_DIR}/generated/lipsync_files.cpp")
set(embed_inputs)
foreach(entry ${MOUTHCUES_INSTALL_FILES})
  string(REGEX REPLACE "^[^=]*=" "" path "${entry}")
  list(APPEND embed_inputs "${path}")
endforeach()
list(JOIN MOUTHCUES_INSTALL_FILES "|" embed_list)
add_custom_command(
  OUTPUT "${KIVO_LIPSYNC_CPP}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${KIVO_LIPSYNC_CPP}"
          "-DVERSION_HEADER=${CMAKE_SOURCE_DIR}/tools/mouthcues/version.h" "-DFILES=${embed_list}"
          -P "${CMAKE_SOURCE_DIR}/src/lipsync/embed_tool.cmake"
  DEPENDS mouthcues ${embed_inputs} "${CMAKE_SOURCE_DIR}/src/lipsync/embed_tool.cmake"
          "${CMAKE_SOURCE_DIR}/tools/mouthcues/version.h"
  COMMENT "Embedding the lip-sync tool"
  VERBATIM)
add_library(kivo_lipsync_files STATIC "${KIVO_LIPSYNC_CPP}")
target_include_directories(kivo_lipsync_files PRIVATE "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(kivo_core PUBLIC kivo_lipsync_files)

if(TARGET lipsync_tests)
  target_compile_definitions(lipsync_tests PRIVATE MOUTHCUES_DIR="${MOUTHCUES_DIR}"
    KIVO_ESPEAK_NG="${ESPEAK_NG}" KIVO_FFMPEG="${FFMPEG}")
endif()
