#!/usr/bin/env bash
# The page's large calls: a 100 MB save_file and open_file through the page, with shared
# buffers and with plain bodies, against the native atomic write and retrying read of the same
# bytes without the page; an 8 MiB raw call round trip against an 8 MiB memcpy; and both roads
# for bodies around the threshold. Each page figure takes turns with its native one; the ratios
# are the medians of those pairs' ratios. The files lie beside the build, on the same disk as
# users' files. Needs a display (bench/run-all.sh runs under scripts/with-services.sh).
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/../.." && pwd)
size=${BRIDGE_BENCH_SIZE:-100000000}
rounds=${BRIDGE_BENCH_ROUNDS:-9}
# BRIDGE_BENCH_PARENT: where the files go (the build's folder unless told), e.g. to leave a
# baseline build untouched.
folder=$(mktemp -d "${BRIDGE_BENCH_PARENT:-$build}/bridge-bench.XXXXXX")
folder=$(cd "$folder" && pwd)
out=$(mktemp /tmp/kivo-bridge.XXXXXX)
trap 'rm -rf "$folder" "$out" "$out.log"' EXIT

cd "$root"
# BRIDGE_BENCH_NATIVE may name another build's native side (for a build older than it).
native=${BRIDGE_BENCH_NATIVE:-$(cd "$build" && pwd)/bench_bridge_native}
KIVO_BINARY=$(cd "$build" && pwd)/kivo BRIDGE_BENCH_NATIVE=$native \
  BRIDGE_BENCH_OUT=$out BRIDGE_BENCH_DIR=$folder \
  BRIDGE_BENCH_SIZE=$size BRIDGE_BENCH_ROUNDS=$rounds \
  npx vitest run --config bench/bridge/vitest.config.ts >"$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
node -e '
  const fs = require("fs");
  const f = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
  const mb = (Number(process.argv[2]) / 1e6).toFixed(0);
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const ms = (v) => median(v).toFixed(v === f.memcpy || median(v) < 10 ? 2 : 0) + " ms";
  // The median of the ratios of pairs measured one right after the other.
  const paired = (page, native) => median(page.map((p, i) => p / native[i]));
  console.log(`${mb} MB save_file through the page: before (plain body) ${ms(f.savePlain)}, after (shared) ${ms(f.saveShared)}; native atomic write ${ms(f.write)}`);
  console.log(`${mb} MB open_file through the page: before (plain answer) ${ms(f.openPlain)}, after (shared) ${ms(f.openShared)}; native retrying read ${ms(f.read)}`);
  console.log(`8 MiB raw call round trip: before (plain body) ${ms(f.callPlain)}, after (shared) ${ms(f.callShared)}; 8 MiB memcpy ${ms(f.memcpy)}`);
  for (const s of f.sweep)
    console.log(`  ${String(s.bytes >> 10).padStart(5)} KiB body: plain ${median(s.plain).toFixed(3)} ms, shared ${median(s.shared).toFixed(3)} ms`);
  const save = paired(f.saveShared, f.write);
  const open = paired(f.openShared, f.read);
  const call = paired(f.callShared, f.memcpy);
  console.log(`rounds: ${f.write.length}; save pairs page/native: ${f.saveShared.map((p, i) => (p / f.write[i]).toFixed(2)).join(" ")}`);
  console.log(`open ratio page/native: ${open.toFixed(2)} (goal <= 1.3); 8 MiB call / memcpy: ${call.toFixed(2)} (goal <= 5)`);
  console.log(`save ratio page/native: ${save.toFixed(2)} (goal <= 1.3)`);
  console.log(`ratio ${save.toFixed(2)}`);
' "$out" "$size"
