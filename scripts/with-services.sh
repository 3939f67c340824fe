#!/usr/bin/env bash
# Runs a command with what the end-to-end tests need around it: an X server (Xvfb), a private
# D-Bus session bus and a PulseAudio server with a null sink and a sine source. Everything
# started here is stopped again when the command ends.
set -euo pipefail

work=$(mktemp -d /tmp/kivo-services.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# X server: Xvfb picks a free display itself and tells us which.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export HOME="${KIVO_TEST_HOME:-$work/home}"
mkdir -p "$HOME"

# Private session bus.
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")

# Sound server with a null sink (playback) and a sine source (microphone).
if command -v pulseaudio >/dev/null; then
  pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
    --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=kivo_null" \
    --load="module-sine-source source_name=kivo_sine frequency=440" \
    --load="module-always-sink" >"$work/pulse.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [[ -S $XDG_RUNTIME_DIR/pulse/native ]] && break; sleep 0.05; done
  pactl set-default-source kivo_sine >/dev/null 2>&1 || true
  pactl set-default-sink kivo_null >/dev/null 2>&1 || true
fi

"$@"
