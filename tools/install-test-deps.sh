#!/usr/bin/env bash
# Installs the Debian packages the build and the test suite need. Packages that
# are already there are left alone, so an ordinary user on a prepared machine
# needs no root rights.
set -euo pipefail

packages=(cmake g++ make libgtest-dev googletest clang libclang-rt-14-dev
          zip unzip lhasa arj arc nomarch jlha-utils unar crashmail binkd
          dpkg-dev lintian logrotate systemd)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "${missing[@]}"
else
  echo "Missing packages and no root rights: ${missing[*]}" >&2
  exit 1
fi
