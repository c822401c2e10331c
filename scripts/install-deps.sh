#!/usr/bin/env bash
# Installs, from Debian's packages, what building, running and packaging
# (cpack needs file) need; with the argument "test", also what the tests
# need; with "bench", what the benchmark needs. The first list is the
# README's build packages.
set -euo pipefail

packages=(build-essential cmake pkg-config libopencv-dev libx11-dev libgsm1-dev libpng-dev file)
if [ "${1:-}" = bench ]; then
  packages+=(sox ffmpeg python3 time xvfb xdotool openssh-server openssh-client)
fi
if [ "${1:-}" = test ]; then
  packages+=(libgtest-dev libbenchmark-dev xvfb xdotool x11-apps dbus-daemon locales strace
             clang libclang-rt-dev llvm man-db groff-base dpkg-dev
             python3 python3-numpy python3-scipy python3-soundfile sox
             octave octave-signal libopenblas0-pthread ffmpeg lintian time
             openssh-server openssh-client)
fi

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

# A locale with a decimal comma, so the tests can show numbers do not depend on it.
if [ "${1:-}" = test ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: no de_DE locale; its test is skipped"
fi
