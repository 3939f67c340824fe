#!/usr/bin/env bash
# What one peer message of at most 64 KB costs the host and a guest, the worst of several hard
# ones against a plain addElement in the same run (medians of 7). Goal: every message <= 50 ms.
# Last line: the ratio of the worst message's time to the addElement's.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp /tmp/kivo-peer-cost.XXXXXX)
trap 'rm -f "$out" "$out.log"' EXIT
cd "$root"
PEER_COST_OUT=$out npx vitest run --config bench/peer-cost/vitest.config.ts >"$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
node -e '
  const f = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  let worst = 0;
  for (const [name, m] of Object.entries(f)) {
    worst = Math.max(worst, m.host, m.guest);
    const guest = m.applied ? m.guest.toFixed(2) + " ms" : "refused";
    console.log(`${name}: ${(m.bytes / 1024).toFixed(1)} KB, host ${m.host.toFixed(2)} ms, guest ${guest}`);
  }
  const ref = f["addElement (reference)"];
  console.log(`worst message: ${worst.toFixed(2)} ms (goal <= 50); addElement: host ${ref.host.toFixed(2)} ms, guest ${ref.guest.toFixed(2)} ms`);
  console.log("ratio " + (worst / Math.max(ref.host, ref.guest)).toFixed(1));
' "$out"
