#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
# Uses sudo when not run as root. The sanitizer and fuzzer run-time libraries come in a package named
# after clang's major version, so it is chosen from the clang that is installed, not pinned.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config clang
      libode-dev libpng-dev zlib1g-dev libsdl2-dev libgl-dev libgl1-mesa-dri libglx-mesa0
      libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-dejavu-core libssl-dev
      xvfb xauth libx11-dev python3)

install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${pkgs[@]}"
clang_major=$(clang -dumpversion | cut -d. -f1)
install_missing "libclang-rt-${clang_major}-dev"
