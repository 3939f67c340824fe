#!/usr/bin/env bash
# Runs every benchmark (bench/<name>/run.sh), each printing its figures and, on its last line,
# the ratio against its reference.
set -uo pipefail
build=${1:-build}
status=0
for script in "$(dirname "$0")"/*/run.sh; do
  echo "== $(basename "$(dirname "$script")")"
  bash "$script" "$build" || status=1
done
exit $status
