#!/usr/bin/env bash
# Installs the Debian package with apt-get (which fetches its dependencies), and runs the installed
# program as a user would: its version, its manual page, and the demo company's full report run in
# a fresh home folder, with the templates from the package's data folder. As root (CI).
#   .ci/check-package.sh tarnotable_<version>_amd64.deb
set -euo pipefail
package=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
export DEBIAN_FRONTEND=noninteractive
echo "== Installing $package"
dpkg-deb --info "$package" | sed -n '/Package:/,$p'
apt-get install -y -qq --no-install-recommends "$package" >/dev/null
program=$(command -v tarnotable)
echo "== $program -> $(readlink -f "$program")"
[ "$program" = /usr/bin/tarnotable ] || { echo "tarnotable is not the installed one: $program" >&2; exit 1; }
tarnotable --version
test -d /usr/share/tarnotable/RPT
test ! -e /usr/lib/tarnotable/RPT
test -s /usr/share/man/man1/tarnotable.1.gz
zcat /usr/share/man/man1/tarnotable.1.gz | head -3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
echo "== tarnotable demo --dir ~/demo (HOME=$home)"
written=$(cd "$home" && HOME="$home" tarnotable demo --dir "$home/demo")
echo "$written"
count=0
while IFS= read -r file; do
  [ -s "$file" ] || { echo "the demo printed $file, which is missing or empty" >&2; exit 1; }
  count=$((count + 1))
done <<<"$written"
[ "$count" -ge 4 ] || { echo "the demo wrote $count files, expected at least 4" >&2; exit 1; }
grep -q "Payroll Analysis Report.xlsx" <<<"$written"
echo "== The installed program wrote $count files"
