#!/usr/bin/env bash
# Starts Vite's development server on loopback and a development build of Kivo that loads its
# page from it; the server ends with Kivo. Usage: scripts/run-dev.sh <build dir> <port>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
port=$2
cd "$root"
"$root/node_modules/.bin/vite" --host 127.0.0.1 --port "$port" --strictPort --clearScreen false &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  kill -0 "$server" 2>/dev/null || { echo "the development server did not start" >&2; exit 1; }
  sleep 0.1
done
"$root/scripts/run-desktop.sh" "$build/kivo"
