#!/usr/bin/env bash
# The one list of Debian packages the system needs to build, test and run.
# Idempotent: quiet when everything is present; refreshes the package lists
# once before installing anything that is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential g++ cmake ninja-build ccache pkg-config clang lld
  # Qt 5.15 and its modules
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
  libqt5sql5-sqlite libsqlite3-dev libqt5sql5-mysql libqt5serialport5-dev libqt5serialbus5-dev
  libqt5svg5-dev
  # plots, field buses, crypto, SNMP
  libqwt-qt5-dev libmodbus-dev libssl-dev libsnmp-dev
  # tools and services the tests drive
  sqlite3 socat xvfb xauth mariadb-server mariadb-client snmpd snmp poppler-utils tzdata
  python3-pymodbus python3-serial python3-serial-asyncio
  # benchmarks
  libbenchmark-dev libeigen3-dev mosquitto libmosquitto-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Services must not start on install: tests start their own on loopback.
policy_created=0
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  policy_created=1
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
if [ $policy_created -eq 1 ]; then $SUDO rm -f /usr/sbin/policy-rc.d; fi
