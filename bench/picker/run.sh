#!/usr/bin/env bash
# The screen colour picker at the run's screen size (1920 x 1080 under scripts/with-services.sh):
# screen_grab against a bare XGetImage of the root in the same run, and the loupe's patch round
# trip from the page. Last line: the grab ratio (goal <= 1.2).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build="$root/$build"
if ! log=$(cmake --build "$build" --target picker_grab_bench 2>&1); then
  echo "$log" >&2
  exit 1
fi
out=$(mktemp /tmp/kivo-picker.XXXXXX)
trap 'rm -f "$out" "$out.log"' EXIT
cd "$root"
KIVO_BINARY=$build/kivo PICKER_BENCH_OUT=$out \
  npx vitest run --config bench/picker/vitest.config.ts >"$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
node -e '
  const f = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const t = [...f.times].sort((a, b) => a - b);
  const at = (q) => t[Math.min(t.length - 1, Math.floor(q * t.length))];
  // The page clock is coarse (whole milliseconds here): the mean comes from the whole run.
  console.log("loupe patch round trip from the page (radius 4, 81 colours, " + t.length + " calls): mean " +
    (f.total / t.length).toFixed(2) + " ms, 95th percentile " + at(0.95).toFixed(1) + " ms");
' "$out"
"$build/picker_grab_bench" "${ROUNDS:-15}"
