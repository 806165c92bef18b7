#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the project.
# Returns at once when everything is already there.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have_cmd cmake   || need+=(cmake)
have_cmd g++     || need+=(g++)
have_cmd make    || need+=(make)
have_cmd pkg-config || need+=(pkg-config)
have_cmd clang++ || need+=(clang)
have_pkg libclang-rt-dev   || need+=(libclang-rt-dev)
have_pkg libgtest-dev      || need+=(libgtest-dev)
have_pkg libcli11-dev      || need+=(libcli11-dev)
have_pkg nlohmann-json3-dev || need+=(nlohmann-json3-dev)
have_cmd octave-cli        || need+=(octave)
have_cmd mkoctfile         || need+=(liboctave-dev)

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${need[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
