#!/usr/bin/env bash
# Installs, with apt, only the Debian packages the build and the tests need that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-dev clang-format pkg-config ccache
  qt6-base-dev qt6-qpa-plugins qt6-wayland libqt6test6 fonts-dejavu-core
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev locales
  xvfb xauth xdotool imagemagick python3 desktop-file-utils dpkg-dev fakeroot lintian
  dbus-daemon at-spi2-core python3-dbus python3-pandas
  # The chart benchmark's peer (bench/ChartBench.cpp), linked into the benchmark only.
  libqcustomplot-dev
  # Publishing to a broker (publish/): its client library, and the broker, its tools and the
  # certificates the tests run it with (also the Windows client library's probe,
  # scripts/windows/mosquitto-probe).
  libmosquitto-dev mosquitto mosquitto-clients openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
