#!/usr/bin/env bash
# espeak-ng says every sentence of sentences.txt in several voices and speeds; the tool's
# mouths, as a drawing at 24 fps shows them, are scored in 10 ms windows against the phonemes espeak-ng reports, with 40 ms of
# tolerance. Prints the five figures; last line: the agreement (goal >= 0.85).
#   run.sh [build] [tool]   (tool: another build of mouthcues to score, e.g. an older one)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build="$root/$build"
if ! log=$(cmake --build "$build" --target lipsync_accuracy_bench 2>&1); then
  echo "$log" >&2
  exit 1
fi
"$build/lipsync_accuracy_bench" ${2:+"$2"}
