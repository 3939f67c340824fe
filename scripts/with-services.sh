#!/usr/bin/env bash
# Runs a command with what the end-to-end tests need around it: an X server (Xvfb), a private
# D-Bus session bus and a PulseAudio server with a null sink and a sine source. Everything
# started here is stopped again when the command ends.
#
# Tests get a throwaway HOME (KIVO_TEST_HOME names one of their own). With --user-home first, as
# for a person's own run, HOME stays the user's, so settings and saved files outlive the run, and
# the script says how to look at the virtual display.
set -euo pipefail

user_home=false
if [[ ${1:-} == --user-home ]]; then
  user_home=true
  shift
fi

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
if ! $user_home; then
  export HOME="${KIVO_TEST_HOME:-$work/home}"
  mkdir -p "$HOME"
else
  cat >&2 <<EOF
Kivo runs on the virtual X display $DISPLAY (1920 x 1080, no window manager); it ends with Kivo.
  To look at it live, start a VNC server on it (apt-get install x11vnc):
    x11vnc -display $DISPLAY -localhost -nopw -once   then a VNC viewer on localhost:5900
  A still picture of it: ffmpeg -loglevel error -f x11grab -video_size 1920x1080 -i $DISPLAY -frames:v 1 kivo.png
  Other X programs reach it with DISPLAY=$DISPLAY (xdotool, for one).
  Its sound goes nowhere, and its microphone is a 440 Hz test tone.
EOF
fi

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
