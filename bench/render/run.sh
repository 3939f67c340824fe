#!/usr/bin/env bash
# Frames per second of rendering and reading back a 1920x1080 frame of 2,000 strokes with the
# frame renderer, against a bare WebGL2 clear and readPixels of the same size in the same run
# (alternating rounds, medians). Needs a display (bench/run-all.sh runs under
# scripts/with-services.sh) and the built page inside the build's executable.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp /tmp/kivo-render.XXXXXX)
trap 'rm -f "$out" "$out.log"' EXIT
cd "$root"
KIVO_BINARY=$(cd "$build" && pwd)/kivo RENDER_BENCH_OUT=$out \
  npx vitest run --config bench/render/vitest.config.ts >"$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
node -e '
  const f = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const fps = (v) => v.map((x) => x.toFixed(1)).join(" ");
  const r = median(f.renderFps), b = median(f.bareFps);
  console.log("first frame (building stroke geometry): " + f.first.toFixed(1) + " ms");
  console.log("render + read back, 2,000 strokes at 1920x1080: " + fps(f.renderFps) + " fps (median " + r.toFixed(1) + ")");
  console.log("bare WebGL2 clear + readPixels at 1920x1080: " + fps(f.bareFps) + " fps (median " + b.toFixed(1) + ")");
  console.log("GPU caches: geometry " + (f.cached.geometry / 1048576).toFixed(1) + " MiB, textures " + (f.cached.textures / 1048576).toFixed(1) + " MiB");
  console.log("render fps / bare fps: " + (r / b).toFixed(3));
' "$out"
