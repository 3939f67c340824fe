#!/usr/bin/env bash
# The page's large calls: a 100 MB save_file and open_file through the page, with shared
# buffers and with plain bodies, against the native atomic write and retrying read of the same
# bytes without the page; an 8 MiB raw call round trip against an 8 MiB memcpy; and both roads
# for bodies around the threshold. Each page figure takes turns with its native one, which of
# them goes first alternating round by round: whichever goes first pays for what the rounds
# before left the disk to do, so a ratio is taken over two rounds, one of each order, and the
# median of those counts. The files lie beside the build, on the same disk as
# users' files. Needs a display (bench/run-all.sh runs under scripts/with-services.sh).
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/../.." && pwd)
size=${BRIDGE_BENCH_SIZE:-100000000}
# An even count: each order of a pair comes as often as the other.
rounds=${BRIDGE_BENCH_ROUNDS:-10}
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
  // Two rounds at a time, one of each order: their sums, page over native.
  const paired = (page, native) => {
    const ratios = [];
    for (let i = 0; i + 1 < page.length; i += 2) ratios.push((page[i] + page[i + 1]) / (native[i] + native[i + 1]));
    return ratios;
  };
  const show = (v) => v.map((r) => r.toFixed(2)).join(" ");
  console.log(`${mb} MB save_file through the page: before (plain body) ${ms(f.savePlain)}, after (shared) ${ms(f.saveShared)}; native atomic write ${ms(f.write)}`);
  console.log(`${mb} MB open_file through the page: before (plain answer) ${ms(f.openPlain)}, after (shared) ${ms(f.openShared)}; native retrying read ${ms(f.read)}`);
  console.log(`8 MiB raw call round trip: before (plain body) ${ms(f.callPlain)}, after (shared) ${ms(f.callShared)}; 8 MiB memcpy ${ms(f.memcpy)}`);
  for (const s of f.sweep)
    console.log(`  ${String(s.bytes >> 10).padStart(5)} KiB body: plain ${median(s.plain).toFixed(3)} ms, shared ${median(s.shared).toFixed(3)} ms`);
  const save = paired(f.saveShared, f.write), open = paired(f.openShared, f.read), call = paired(f.callShared, f.memcpy);
  console.log(`rounds: ${f.write.length}; page/native two rounds at a time: save ${show(save)}; open ${show(open)}; call ${show(call)}`);
  console.log(`medians page/native: save ${(median(f.saveShared) / median(f.write)).toFixed(2)}, open ${(median(f.openShared) / median(f.read)).toFixed(2)}, call ${(median(f.callShared) / median(f.memcpy)).toFixed(2)}`);
  console.log(`open ratio page/native: ${median(open).toFixed(2)} (goal <= 1.3); 8 MiB call / memcpy: ${median(call).toFixed(2)} (goal <= 5)`);
  console.log(`save ratio page/native: ${median(save).toFixed(2)} (goal <= 1.3)`);
  console.log(`ratio ${median(save).toFixed(2)}`);
' "$out" "$size"
