#!/usr/bin/env bash
# Round-trip time of a 1 KB and a 1 MB message host -> guest -> host through two processes'
# native session halves, against a raw TCP ping-pong of the same sizes in the same run.
# Runs in a private network namespace: hosting listens on every interface and searches for a
# router. Usage: bench/session-relay/run.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-build}"
[[ $build = /* ]] || build="$root/$build"
program="$build/session_relay_bench"
[[ -x $program ]] || cmake --build "$build" --target session_relay_bench >/dev/null
as_root=()
[[ $(id -u) == 0 ]] || as_root=(--map-root-user)
exec unshare "${as_root[@]}" --net sh -c \
  'ip link set lo up && ip link set lo multicast on && ip route add 239.0.0.0/8 dev lo && exec "$0"' "$program"
