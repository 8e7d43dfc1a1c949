#!/usr/bin/env bash
# Builds the Debian package and checks it as Debian's tools do: lintian, the validators of
# the desktop entry and the AppStream metadata, and the programs run from the unpacked
# package (with the system's libraries).
set -euo pipefail
cd "$(dirname "$0")/.."

deb=$(bash scripts/package.sh | tail -n 1)
echo "== package: $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "== lintian"
lintian --fail-on error,warning --info "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

echo "== desktop-file-validate"
desktop-file-validate "$root"/usr/share/applications/*.desktop

echo "== appstreamcli validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net "$root"

echo "== the unpacked programs"
"$root/usr/bin/whois-lookup" --version
"$root/usr/bin/whois-lookup" --help >/dev/null
echo "package: all checks passed"
