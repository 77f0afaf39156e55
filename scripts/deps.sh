#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the project. Safe to run again:
# packages already present are skipped, so a warm machine spends no time here.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev  # compared against in bench/ only
  libfmt-dev nlohmann-json3-dev libboost1.81-dev
  librocksdb-dev libre2-dev libssl-dev libargon2-dev libcrypt-dev
  libroaring-dev libstemmer-dev libicu-dev libbrotli-dev libsnappy-dev libidn2-dev libsimdjson-dev
  xvfb chromium python3-aiortc
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin libgl-dev
  clang-16 libclang-rt-16-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
