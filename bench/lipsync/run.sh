#!/usr/bin/env bash
# A 60 s espeak-ng recording through lip_sync (the install done before timing) against the
# installed tool run bare on the same WAV. Prints seconds of speech per second of wall time;
# last line: lip_sync's time over the bare run's (goal <= 1.1; speed goal >= 8x real time).
# ROUNDS (default 3) sets how many times each way runs; the best time of each counts.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build="$root/$build"
if ! log=$(cmake --build "$build" --target lipsync_bench 2>&1); then
  echo "$log" >&2
  exit 1
fi
"$build/lipsync_bench" "${ROUNDS:-3}"
