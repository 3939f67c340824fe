#!/usr/bin/env bash
# Frames per second of a 120-frame 1920x1080 MP4 export from the page of the real program (drawn,
# read back and handed over frame by frame), against the native export job fed the same frames
# from memory, in alternating rounds of the same run after one unmeasured round of each. Prints
# every round, the medians, where the page's time went a frame (and the processor time its web
# process took, the rasteriser's threads with it), and last the ratio of the medians
# (goal >= 1.0). ROUNDS (default 5) sets how many rounds each way counts. Needs a display
# (bench/run-all.sh runs under scripts/with-services.sh) and the built executable.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/../.." && pwd)
[[ $build = /* ]] || build="$root/$build"
work=$(mktemp -d /tmp/kivo-export-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The reference job is built with the rest (make build); built here only where it is missing, so
# a build kept as it was (the "before" of an A/B) is never rebuilt.
if [[ ! -x $build/export_from_memory_bench ]] && ! log=$(cmake --build "$build" --target export_from_memory_bench 2>&1); then
  echo "$log" >&2
  exit 1
fi
cd "$root"
KIVO_BINARY=$build/kivo EXPORT_BENCH_NATIVE=$build/export_from_memory_bench EXPORT_BENCH_OUT=$work/rounds.json \
  EXPORT_BENCH_RAW=$work/frames.rgba \
  npx vitest run --config bench/export/vitest.config.ts >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
node -e '
  const fs = require("fs");
  const { frames, page, native, spent } = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
  const median = (v) => { const s = [...v].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
  const pageFps = page.map((s) => frames / s);
  const nativeFps = native.map((s) => frames / s);
  const list = (v) => v.map((x) => x.toFixed(2)).join(" ");
  console.log("frames: " + frames + " of 1920x1080, MP4");
  console.log("from the page (draw, read back, hand over): " + list(pageFps) + " frames/s");
  console.log("native job fed from memory:                 " + list(nativeFps) + " frames/s");
  const perFrame = (key) => median(spent.map((s) => s[key] / frames)).toFixed(1);
  console.log("page a frame, ms: draw " + perFrame("draw") + ", read back " + perFrame("readBack") +
    ", hand over " + perFrame("handOver") + ", wait for the answer " + perFrame("waitForAnswer") +
    "; processor time of the web process " + perFrame("processor"));
  const whole = (key) => median(spent.map((s) => s[key])).toFixed(0);
  console.log("page a round, ms: before the first frame " + whole("setUp") + ", after the last one " + whole("finish"));
  console.log("median page " + median(pageFps).toFixed(2) + ", median native " + median(nativeFps).toFixed(2));
  console.log("ratio " + (median(pageFps) / median(nativeFps)).toFixed(3));
' "$work/rounds.json"
