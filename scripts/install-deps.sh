#!/usr/bin/env bash
# Installs the Debian packages the build needs; does nothing when all are present. clang's
# sanitizer runtimes and symbolizer serve the asan and fuzz presets.
set -euo pipefail

packages=(cmake ninja-build g++ clang-16 libclang-rt-16-dev llvm-16 lld make ccache clang-format
          libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev libpcre2-dev libgmp-dev
          libssl-dev rapidjson-dev libprotobuf-dev libspdlog-dev libboost-dev libmsgpack-cxx-dev
          libdw-dev libproc2-dev libcsv-dev libgit2-dev nlohmann-json3-dev libabsl-dev
          libcapnp-dev capnproto libboost-fiber-dev libfmt-dev tzdata tmux)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
