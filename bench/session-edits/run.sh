#!/usr/bin/env bash
# Edits through a shared session: a host and three guests, each guest proposing 500 strokes as
# fast as the host's answers come back. Prints accepted edits per second and the median time
# from a proposal to its being applied on the other guests, then the ratio of that median to a
# bare page round trip (a call from a guest's page to its host and an event of the same size
# back), measured in the same programs in the same run. The pages' clocks count whole
# milliseconds, so round trips are timed in runs of 20 (the median of the runs' means, good to
# 0.05 ms) and the delays' quantiles are placed inside the millisecond they fall in. Everything runs inside one private
# network namespace (hosting listens on every interface and searches for a router), with its
# own X server. With SESSION_EDITS_PROFILE=1 it also prints where a proposal's time goes and
# the processor time per accepted edit of each process and its busiest threads.
# Usage: bench/session-edits/run.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-build}"
[[ $build = /* ]] || build="$root/$build"
out=$(mktemp /tmp/kivo-session-edits.XXXXXX)
trap 'rm -f "$out" "$out.log"' EXIT
cd "$root"
KIVO_BINARY="$build/kivo" SESSION_EDITS_OUT="$out" SESSION_EDITS_STROKES="${SESSION_EDITS_STROKES:-500}" "$root/src/sessions/tests/launcher.sh" sh -c '
  ip route add default dev lo src 127.0.0.1 &&
  scripts/with-services.sh npx vitest run --config bench/session-edits/vitest.config.ts >"$1.log" 2>&1 || { cat "$1.log" >&2; exit 1; }
' sh "$out"
node -e '
  const f = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  console.log(`${f.guests} guests x ${f.strokes} strokes: ${f.accepted} edits accepted (${f.refused} refused) in ${(f.seconds).toFixed(2)} s, ${(f.accepted / f.seconds).toFixed(1)} accepted edits per second`);
  console.log(`proposal to applied on the other guests: median ${f.medianMs.toFixed(2)} ms, 90th percentile ${f.p90Ms.toFixed(2)} ms (${f.samples} samples)`);
  for (const line of f.profile ?? []) console.log(line);
  console.log(`page round trip at ${f.bytes} bytes: median ${f.roundTripMs.toFixed(2)} ms (${f.roundTrips} calls and events back, timed ${f.roundTripRun} at a time)`);
  console.log(`ratio ${(f.medianMs / f.roundTripMs).toFixed(2)} (median proposal to applied / page round trip; goals: <= 10, and >= 200 accepted edits per second)`);
' "$out"
