#!/usr/bin/env bash
# Opening small hostile files (an unreferenced entry of a GiB of zeros, two of half a GiB, JSON
# nested 20 million deep, an entry claiming a thousand times its data) against an ordinary
# drawing: the time and the peak memory each opening costs, each in a process of its own. Last
# line: the slowest hostile opening over the ordinary one (goal: every file under 10 MB opens or
# is refused within 1 s, and memory follows the real content).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
out=$(mktemp /tmp/kivo-hostile.XXXXXX)
trap 'rm -f "$out" "$out".*' EXIT
for which in ordinary unreferenced-zeros two-unreferenced deep-nesting lying-size; do
  HOSTILE_CASE=$which HOSTILE_OUT=$out.$which npx vitest run --config bench/hostile-open/vitest.config.ts >"$out.log" 2>&1 ||
    { cat "$out.log" >&2; exit 1; }
done
node -e '
  const fs = require("fs");
  const cases = ["ordinary", "unreferenced-zeros", "two-unreferenced", "deep-nesting", "lying-size"];
  const f = Object.fromEntries(cases.map((c) => [c, JSON.parse(fs.readFileSync(process.argv[1] + "." + c, "utf8"))]));
  for (const c of cases) {
    const r = f[c];
    console.log(c + ": " + (r.fileBytes / 1e6).toFixed(2) + " MB file, " + r.ms.toFixed(0) + " ms, peak memory +" + (r.peakGrowthKiB / 1024).toFixed(0) + " MiB, " + r.outcome);
  }
  const worst = Math.max(...cases.slice(1).map((c) => f[c].ms));
  console.log("ratio " + (worst / f.ordinary.ms).toFixed(2));
' "$out"
