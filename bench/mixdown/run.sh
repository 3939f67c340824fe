#!/usr/bin/env bash
# Seconds of sound mixed per second of wall time: a 10-minute document with 20 placements of
# 4 s of WAV each, mixed down to 48 kHz stereo by the page in the real web view, against
# Debian's ffmpeg mixing the same WAVs at the same offsets (adelay + amix) into the same
# format in the same run (alternating rounds, medians). Needs a display (bench/run-all.sh
# runs under scripts/with-services.sh) and the built page inside the build's executable.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp /tmp/kivo-mixdown.XXXXXX)
trap 'rm -f "$out" "$out.log"' EXIT
cd "$root"
KIVO_BINARY=$(cd "$build" && pwd)/kivo MIXDOWN_BENCH_OUT=$out \
  npx vitest run --config bench/mixdown/vitest.config.ts >"$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
node -e '
  const f = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const k = median(f.kivoSeconds), m = median(f.ffmpegSeconds);
  const list = (v) => v.map((x) => x.toFixed(2)).join(" ");
  console.log("Kivo mixdown of " + f.soundSeconds + " s: " + list(f.kivoSeconds) + " s (median " + k.toFixed(2) + ", " + (f.soundSeconds / k).toFixed(0) + " s of sound per second)");
  console.log("ffmpeg adelay + amix of the same: " + list(f.ffmpegSeconds) + " s (median " + m.toFixed(2) + ", " + (f.soundSeconds / m).toFixed(0) + " s of sound per second)");
  console.log("ratio " + (k / m).toFixed(3));
' "$out"
