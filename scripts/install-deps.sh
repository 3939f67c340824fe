#!/usr/bin/env bash
# Installs what building, running and testing Kivo need, and nothing when it is all there.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  cmake g++ pkg-config make
  libgtk-3-dev libwebkit2gtk-4.1-dev libepoxy-dev
  nlohmann-json3-dev libbrotli-dev libminiupnpc-dev libpulse-dev libx11-dev libxext-dev
  libpocketsphinx-dev pocketsphinx-en-us espeak-ng libespeak-ng-dev libsoxr-dev
  ffmpeg
  libgtest-dev googletest
  clang libclang-rt-14-dev
  nodejs npm
  webkit2gtk-driver xvfb xdotool xauth dbus dbus-x11 at-spi2-core python3-gi
  pulseaudio pulseaudio-utils
  iproute2 util-linux
)

# One query for them all: a query per package costs seconds on every `make run`.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${debian_packages[@]}" 2>/dev/null || true)
missing=()
for p in "${debian_packages[@]}"; do
  [[ $'\n'$installed$'\n' == *$'\n'"$p install ok installed"$'\n'* ]] || missing+=("$p")
done
# Node and npm may come from elsewhere than Debian; only ask apt for them when absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) == 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The page's packages, exactly as the lock file has them.
if [[ ! -f node_modules/.package-lock.json ]] || ! cmp -s package-lock.json node_modules/.kivo-lock; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.kivo-lock
fi
