#!/usr/bin/env bash
# Resident memory of session frame readers whose peers announce frames at the size limit and
# send only the first MiB, against the bytes that really arrived. Last line: the ratio of the
# two (goal: a small constant, not the announced size).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-build}"
[[ $build = /* ]] || build="$root/$build"
if ! log=$(cmake --build "$build" --target frame_memory_bench 2>&1); then
  echo "$log" >&2
  exit 1
fi
exec "$build/frame_memory_bench"
