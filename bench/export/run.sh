#!/usr/bin/env bash
# Frames per second of a 120-frame 1920x1080 MP4 export from the page of the real program (drawn,
# read back and handed over frame by frame), against the native export job fed the same frames
# from memory in the same run. Last line: the ratio (goal >= 0.9). ROUNDS (default 2) sets how
# many times each way runs; the best time of each counts. Needs a display (bench/run-all.sh runs
# under scripts/with-services.sh) and the built executable.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/../.." && pwd)
[[ $build = /* ]] || build="$root/$build"
work=$(mktemp -d /tmp/kivo-export-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
if ! log=$(cmake --build "$build" --target export_from_memory_bench 2>&1); then
  echo "$log" >&2
  exit 1
fi
cd "$root"
KIVO_BINARY=$build/kivo EXPORT_BENCH_OUT=$work/page.json EXPORT_BENCH_RAW=$work/frames.rgba \
  npx vitest run --config bench/export/vitest.config.ts >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
"$build/export_from_memory_bench" "$work/frames.rgba" 1920 1080 "${ROUNDS:-2}" "$work/native.mp4" >"$work/native.txt"
node -e '
  const fs = require("fs");
  const page = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
  const native = fs.readFileSync(process.argv[2], "utf8").trim().split("\n").map((l) => l.split(" ").map(Number));
  const pageFps = page.seconds.map((s) => page.frames / s);
  const nativeFps = native.map(([n, s]) => n / s);
  const best = (v) => Math.max(...v);
  console.log("frames: " + page.frames + " of 1920x1080, MP4");
  console.log("from the page (draw, read back, hand over): " + pageFps.map((v) => v.toFixed(2)).join(" ") + " frames/s");
  console.log("native job fed from memory:                 " + nativeFps.map((v) => v.toFixed(2)).join(" ") + " frames/s");
  console.log("best page " + best(pageFps).toFixed(2) + ", best native " + best(nativeFps).toFixed(2));
  console.log("ratio " + (best(pageFps) / best(nativeFps)).toFixed(3));
' "$work/page.json" "$work/native.txt"
