#!/usr/bin/env bash
# The Stage's renderer at 1920x1080 with 200, 2,000 and 20,000 strokes, in the real web view: a
# full redraw against the web view's Canvas 2D drawing the same strokes, a stroke added on top
# and one put beneath the top stroke against drawing that stroke alone, a frame while the view pans against a full redraw, the
# first frame and the caches' size (alternating rounds, medians). Last line: full redraw vs
# Canvas 2D at 2,000 strokes. Needs a display (bench/run-all.sh runs under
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
  const { results } = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const ms = (v) => v.toFixed(1) + " ms";
  const mib = (v) => (v / 1048576).toFixed(1) + " MiB";
  for (const r of results) {
    const n = r.strokes.toLocaleString("en");
    console.log(n + " strokes: full redraw " + ms(r.full) + ", Canvas 2D " + ms(r.canvas2d) + ", added stroke " + ms(r.added) + ", beneath the top one " + ms(r.beneath) +
      ", that stroke alone " + ms(r.alone) + ", pan frame " + ms(r.pan) + ", first frame " + ms(r.first));
    console.log(n + " strokes: caches: geometry " + mib(r.cached.geometry) + ", layers " + mib(r.cached.layers) + ", pictures " + mib(r.cached.textures));
    console.log(n + " strokes: full redraw vs Canvas 2D: " + (r.full / r.canvas2d).toFixed(3) +
      ", added stroke vs that stroke alone: " + (r.added / r.alone).toFixed(3) + ", beneath the top one vs that stroke alone: " + (r.beneath / r.alone).toFixed(3) + ", pan frame vs full redraw: " + (r.pan / r.full).toFixed(3));
  }
  const main = results.find((r) => r.strokes === 2000);
  console.log("full redraw vs Canvas 2D: " + (main.full / main.canvas2d).toFixed(3));
  console.log("added stroke vs that stroke alone: " + (main.added / main.alone).toFixed(3));
  console.log("pan frame vs full redraw: " + (main.pan / main.full).toFixed(3));
  console.log("cache bytes: " + (main.cached.geometry + main.cached.layers + main.cached.textures));
  console.log("ratio " + (main.full / main.canvas2d).toFixed(3));
' "$out"
