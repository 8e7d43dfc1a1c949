#!/usr/bin/env bash
# Builds the Debian package and checks it as Debian's tools do: lintian, the validators of
# the desktop entry and the AppStream metadata, and the programs run from the unpacked
# package (with the system's libraries).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/package.sh
deb=$(ls build-package/whois-desktop_*.deb)
echo "== package: $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "== lintian"
lintian --fail-on error,warning --display-info "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

echo "== desktop-file-validate"
desktop-file-validate "$root"/usr/share/applications/*.desktop

echo "== appstreamcli validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net "$root"

echo "== the unpacked programs"
version=$(dpkg-deb --field "$deb" Version)
test "$("$root/usr/bin/whois-lookup" --version)" = "whois-lookup ${version%-*}"
"$root/usr/bin/whois-lookup" --version
"$root/usr/bin/whois-lookup" --help | grep -q '^Usage: whois-lookup '
echo "package: all checks passed"
