#!/usr/bin/env bash
# Frames per second of an MP4 export through export_frame against ffmpeg encoding the same raw
# frames from a file with the same arguments. Last line: the ratio (goal >= 0.95).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build="$root/$build"
cmake --build "$build" --target export_native_bench >/dev/null
"$build/export_native_bench" "${ROUNDS:-3}"
