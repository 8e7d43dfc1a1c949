#!/usr/bin/env bash
# Many queries at once over registries that limit their clients: whois-lookup --jobs 8 and
# Debian's whois through xargs -P 8, against 20 loopback registries that answer in 50 ms and
# refuse more than 5 queries a second from one client.
# Usage: scripts/bench-bulk.sh   (as root or with sudo)
# Everything runs in a private network and mount namespace: only loopback exists there, and
# its own hosts file names the registries, so nothing on the machine changes.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

# Debian's whois to compare with, and GNU time to read the peak memory.
missing=""
for package in whois time; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing="$missing $package"
  fi
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq --no-install-recommends $missing
fi
bash scripts/setup.sh >/dev/null
cmake -S . -B build-bulk -DCMAKE_BUILD_TYPE=Release -DWHOIS_BUILD_TESTS=OFF \
    -DWHOIS_BUILD_APP=OFF >/dev/null
cmake --build build-bulk -j "$(nproc)" --target whois-lookup >/dev/null

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
{
  echo "127.0.0.1 localhost"
  for k in $(seq 0 19); do
    echo "127.0.0.$((10 + k)) whois.nic.tld$k tld$k.whois-servers.net"
  done
} >"$scratch/hosts"
# A name server that is not there refuses at once, so no client waits on DNS.
echo "nameserver 127.0.0.1" >"$scratch/resolv.conf"

$sudo unshare --net --mount --propagation private -- bash -c '
  set -euo pipefail
  ip link set lo up
  mount --bind "$1/hosts" /etc/hosts
  mount --bind "$1/resolv.conf" /etc/resolv.conf
  python3 -u scripts/bench-bulk.py build-bulk/src/cli/whois-lookup "$1"
' bench-bulk "$scratch"
