#!/bin/sh
# Runs the session end-to-end tests inside a private network namespace. The default route over
# loopback lets the program's LAN-address probe answer 127.0.0.1 while nothing can leave.
# Usage: e2e/sessions/run.sh [vitest arguments]
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root" || exit 1
exec src/sessions/tests/launcher.sh sh -c \
  'ip route add default dev lo src 127.0.0.1 && exec scripts/with-services.sh npx vitest run --config vitest.sessions.config.ts "$@"' sh "$@"
