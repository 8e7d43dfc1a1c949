#!/usr/bin/env bash
# Builds the Debian package from a Release build in build-package/ and prints its path:
# the programs link the system's shared libraries, with Debian's hardening flags.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# CMake takes CXXFLAGS and LDFLAGS from the environment; CPPFLAGS it does not read.
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DWHOIS_BUILD_TESTS=OFF \
    -DWHOIS_BUILD_APP=ON -DWHOIS_STATIC_CLI=OFF -DWHOIS_DEBIAN_PACKAGE=ON >/dev/null
cmake --build build-package -j "$(nproc)"
rm -f build-package/whois-desktop_*.deb
(cd build-package && cpack -G DEB >/dev/null)
ls build-package/whois-desktop_*.deb
