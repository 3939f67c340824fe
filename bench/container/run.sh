#!/usr/bin/env bash
# Packing and opening a drawing of 5,000 strokes and 50 MB of sound: MB/s of each, and on the
# last line the ratio of pack time to fflate's own zip of the same entries (goal <= 1.5).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp /tmp/kivo-container.XXXXXX)
trap 'rm -f "$out" "$out.log"' EXIT
cd "$root"
CONTAINER_BENCH_OUT=$out npx vitest run --config bench/container/vitest.config.ts >"$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
node -e '
  const f = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const mb = f.archiveBytes / 1e6;
  console.log("archive: " + mb.toFixed(1) + " MB in " + f.entries + " entries");
  console.log("pack: " + f.packMs.toFixed(0) + " ms, " + (mb / f.packMs * 1000).toFixed(0) + " MB/s");
  console.log("unpack: " + f.unpackMs.toFixed(0) + " ms, " + (mb / f.unpackMs * 1000).toFixed(0) + " MB/s");
  console.log("fflate zip of the same entries: " + f.fflateMs.toFixed(0) + " ms, " + (mb / f.fflateMs * 1000).toFixed(0) + " MB/s");
  console.log("pack / fflate zip: " + (f.packMs / f.fflateMs).toFixed(3) + " (goal <= 1.5)");
' "$out"
