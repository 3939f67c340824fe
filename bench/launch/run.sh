#!/usr/bin/env bash
# Time from process start to "ready" in KIVO_LAUNCH_LOG: Kivo against a bare WebKitGTK window
# that loads a one-line page from a custom scheme, alternating, median of several runs.
# Needs a display (bench/run-all.sh runs under scripts/with-services.sh).
set -euo pipefail
build=${1:-build}
runs=${RUNS:-7}
log=$(mktemp -u /tmp/kivo-launch.XXXXXX)

time_to_ready() {
  rm -f "$log"
  local start end
  start=$(date +%s%N)
  KIVO_LAUNCH_LOG=$log timeout 60 "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  [[ $(cat "$log" 2>/dev/null) == ready ]] || { echo "no ready from $*" >&2; exit 1; }
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One untimed start of each warms the disk cache and the web view's profile folders.
time_to_ready "$build/kivo" >/dev/null
time_to_ready "$build/bench_bare_webview" >/dev/null
kivo=() bare=()
for _ in $(seq "$runs"); do
  kivo+=("$(time_to_ready "$build/kivo")")
  bare+=("$(time_to_ready "$build/bench_bare_webview")")
done
k=$(printf '%s\n' "${kivo[@]}" | median)
b=$(printf '%s\n' "${bare[@]}" | median)
rm -f "$log"
echo "kivo: ${kivo[*]} ms (median $k)"
echo "bare web view: ${bare[*]} ms (median $b)"
awk -v k="$k" -v b="$b" 'BEGIN { printf "launch ratio kivo/bare: %.2f (goal <= 1.3)\n", k / b }'
