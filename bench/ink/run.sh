#!/usr/bin/env bash
# Ink latency (pointer event to the ink overlay's pixel changing, read back; median and p95 of
# 500 samples), the cores the host and web processes keep busy while a stroke is drawn against
# the same window idle (in all and by process: the host, the web and network processes), and the
# Stage's frame time for 2,000 strokes, in the real executable under WebDriver. Last line: drawing's cores over the idle window's (goal: drawing <= 1 core). Needs a display (bench/run-all.sh runs under scripts/with-services.sh) and a
# built page (npm run build) inside the build's executable.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp /tmp/kivo-ink.XXXXXX)
trap 'rm -f "$out"' EXIT
cd "$root"
KIVO_BINARY=$(cd "$build" && pwd)/kivo INK_BENCH_OUT=$out \
  npx vitest run --config bench/ink/vitest.config.ts >"$out.log" 2>&1 || { cat "$out.log" >&2; rm -f "$out.log"; exit 1; }
rm -f "$out.log"
node -e '
  const f = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const ms = (v) => v.toFixed(2) + " ms";
  console.log("the web view paints " + ({ processor: "on the processor", compositor: "through the GPU compositor" }[f.painting] ?? "as its host did not say"));
  console.log("ink latency over 500 samples: median " + ms(f.inkMedian) + ", p95 " + ms(f.inkP95) + (f.inkUnchanged ? " (" + f.inkUnchanged + " samples left no new ink)" : ""));
  console.log("stage frame of 2,000 strokes (" + f.canvas.width + "x" + f.canvas.height + "): first " + ms(f.frameFirst) + ", median " + ms(f.frameMedian) + " including a readback of " + ms(f.readbackMedian));
  console.log("ink p95 / 16 ms: " + (f.inkP95 / 16).toFixed(3) + " (goal < 1)");
  console.log("cores busy, window idle: " + f.idleCores.toFixed(3) + "; drawing one stroke (" + f.drawingMoves + " moves): " + f.drawingCores.toFixed(3) + " (goal <= 1)");
  const split = (by) => Object.entries(by).filter(([, c]) => c >= 0.005).sort((a, b) => b[1] - a[1]).map(([n, c]) => n + " " + c.toFixed(3)).join(", ");
  console.log("by process, idle: " + split(f.idleByProcess) + "; drawing: " + split(f.drawingByProcess));
  console.log("ratio " + (f.drawingCores / Math.max(f.idleCores, 0.01)).toFixed(2));
' "$out"
