#!/usr/bin/env bash
# Starts Kivo on the desktop when there is one, else on a virtual X server.
set -euo pipefail
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  exec "$@"
fi
echo "no display: starting Kivo on a virtual X server" >&2
exec "$(dirname "$0")/with-services.sh" --user-home "$@"
