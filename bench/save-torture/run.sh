#!/usr/bin/env bash
# Kills a process in the middle of saving, 1,000 times, and counts targets that are neither the
# old nor the new contents (goal: none). The target lies beside the build, on the same disk as
# users' files, not in a memory file system.
set -euo pipefail
build=${1:-build}
kills=${KILLS:-1000}
folder=$(mktemp -d "$build/save-torture.XXXXXX")
trap 'rm -rf "$folder"' EXIT
"$build/bench_save_torture" "$folder" "$kills"
