#!/usr/bin/env bash
# What one peer message of at most 64 KB costs the host and a guest, the worst of several hard
# ones against a plain addElement in the same run (medians of 7). Goal: every message <= 50 ms.
# Then batches of 1,000 to 8,000 steps, each with its cost per step: a batch linear in its length
# costs the same per step at every length (goal: 8,000 steps at most twice 1,000's per step).
# Last line: the ratio of the worst message's time to the addElement's.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp /tmp/kivo-peer-cost.XXXXXX)
trap 'rm -f "$out" "$out.log"' EXIT
cd "$root"
PEER_COST_OUT=$out npx vitest run --config bench/peer-cost/vitest.config.ts >"$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
node -e '
  const { messages: f, scaling } = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  let worst = 0;
  for (const [name, m] of Object.entries(f)) {
    worst = Math.max(worst, m.host, m.guest);
    const guest = m.applied ? m.guest.toFixed(2) + " ms" : "refused";
    console.log(`${name}: ${(m.bytes / 1024).toFixed(1)} KB, host ${m.host.toFixed(2)} ms, guest ${guest}`);
  }
  for (const [name, byLength] of Object.entries(scaling)) {
    const lengths = Object.keys(byLength).map(Number).sort((a, b) => a - b);
    const perStep = (n, side) => (byLength[n][side] / n) * 1000;
    const cells = lengths.map((n) => `${n / 1000}k host ${byLength[n].host.toFixed(1)} ms / guest ${byLength[n].guest.toFixed(1)} ms`);
    const [first, last] = [lengths[0], lengths[lengths.length - 1]];
    const growth = Math.max(perStep(last, "host") / perStep(first, "host"), perStep(last, "guest") / perStep(first, "guest"));
    console.log(`batch of ${name}: ${cells.join(", ")}; per step ${last / 1000}k / ${first / 1000}k: ${growth.toFixed(2)}`);
  }
  const ref = f["addElement (reference)"];
  console.log(`worst message: ${worst.toFixed(2)} ms (goal <= 50); addElement: host ${ref.host.toFixed(2)} ms, guest ${ref.guest.toFixed(2)} ms`);
  console.log("ratio " + (worst / Math.max(ref.host, ref.guest)).toFixed(1));
' "$out"
