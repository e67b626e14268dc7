#!/usr/bin/env bash
# Debian 12 packages for tarnotable. `install-packages.sh demo` installs what building and running
# the program needs (compiler, CMake, Qt 6 with its SQLite and PostgreSQL drivers, libzip, SQLite,
# pugixml, the fonts of the printed reports); `install-packages.sh test` (the default) adds what the
# tests, the benchmarks and the Debian package need: GoogleTest, Google Benchmark, libxlsxwriter,
# LibreOffice and poppler to read the outputs back, xmllint for the schemas, a PostgreSQL server,
# Python for the layering check, `file` for the package's dependencies, ccache and clang-format.
# Runs apt-get as root; as another user through sudo.
set -euo pipefail
set_name=${1:-test}
demo_packages=(
  build-essential cmake pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql libgl-dev
  libzip-dev libsqlite3-dev libpq-dev libpugixml-dev
  fonts-liberation2 fonts-dejavu-core
)
test_packages=(
  ccache clang-format file
  libgtest-dev libbenchmark-dev libxlsxwriter-dev
  libreoffice-calc-nogui poppler-utils python3 python3-openpyxl libxml2-utils unzip
  postgresql
)
case "$set_name" in
  demo) packages=("${demo_packages[@]}") ;;
  test) packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: install-packages.sh [demo|test]" >&2
    exit 2
    ;;
esac
as_root=()
[ "$(id -u)" = 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
