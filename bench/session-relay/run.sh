#!/usr/bin/env bash
# Round-trip time of a 1 KB and a 1 MB message host -> guest -> host through two processes'
# native session halves, against a raw TCP ping-pong of the same sizes in the same run.
# Runs in a private network namespace through the session tests' launcher: hosting listens on
# every interface and searches for a router. Usage: bench/session-relay/run.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-build}"
[[ $build = /* ]] || build="$root/$build"
program="$build/session_relay_bench"
[[ -x $program ]] || cmake --build "$build" --target session_relay_bench >/dev/null
exec "$root/src/sessions/tests/launcher.sh" "$program"
