# The export tests drive the real ffmpeg and read its results back with ffprobe.
find_program(FFPROBE ffprobe REQUIRED)
if(TARGET video_tests)
  target_compile_definitions(video_tests PRIVATE KIVO_FFMPEG="${FFMPEG}" KIVO_FFPROBE="${FFPROBE}")
endif()
