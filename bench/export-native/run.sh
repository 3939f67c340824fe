#!/usr/bin/env bash
# Frames per second of an MP4 export through export_frame against ffmpeg encoding the same raw
# frames from a file with the same arguments. Last line: the ratio (goal >= 0.95).
# ROUNDS (default 5) sets how many rounds run (each way once a round, in alternating order);
# the median of the rounds' ratios counts.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build="$root/$build"
if ! log=$(cmake --build "$build" --target export_native_bench 2>&1); then
  echo "$log" >&2
  exit 1
fi
"$build/export_native_bench" "${ROUNDS:-5}"
