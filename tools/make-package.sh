#!/usr/bin/env bash
# Builds the Debian package tarnotable_<version>_amd64.deb from a build folder (default build/;
# configured and built here when needed) with CPack, and prints its path.
#   tools/make-package.sh [BUILD_DIR]
# Needs dpkg-shlibdeps (dpkg-dev, part of build-essential) and `file`, which CPack uses to find the
# programs and libraries whose dependencies it reads.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target tarnotable libtarnotable templates manpage
rm -f "$build"/tarnotable_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/tarnotable_*_amd64.deb)
echo "$package"
