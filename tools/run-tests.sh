#!/usr/bin/env bash
# The whole test run, as CI runs it: installs the Debian packages the tests need, builds with
# warnings on, starts a throw-away PostgreSQL server of its own (the tests that run on both
# databases use it), runs every test case with ctest, stops the server (also when a test fails or
# the run is interrupted) and prints what ran, what failed and which cases were skipped and why.
#
#   tools/run-tests.sh [--no-install] [-- CTEST_ARGUMENTS...]
#
# BUILD_DIR (default build/) is the build folder; TARNO_PG_PORT (default 55432) the server's port;
# TARNO_CTEST_JOBS (default 1) how many cases run at once. The workbook schemas are the copy in
# tests/fixtures/ooxml-xsd unless TARNO_OOXML_XSD names another folder.
# Exit status: ctest's (0 when every case passed or was skipped).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
install=1
ctest_arguments=()
while [ $# -gt 0 ]; do
  case "$1" in
    --no-install) install=0 ;;
    --) shift; ctest_arguments=("$@"); break ;;
    *) echo "usage: tools/run-tests.sh [--no-install] [-- CTEST_ARGUMENTS...]" >&2; exit 2 ;;
  esac
  shift
done
build="${BUILD_DIR:-$root/build}"
started=$(date +%s)

if [ "$install" = 1 ]; then
  echo "== Installing the Debian packages of the build and the tests"
  bash "$root/.ci/install-packages.sh" test
fi

echo "== Building in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
built=$(date +%s)

pg_dir=$(mktemp -d)
pg_port=${TARNO_PG_PORT:-55432}
stop_server() {
  bash "$root/.ci/postgres.sh" stop "$pg_dir" || true
  rm -rf "$pg_dir"
}
trap stop_server EXIT
echo "== Starting a PostgreSQL server for the tests on 127.0.0.1:$pg_port"
bash "$root/.ci/postgres.sh" start "$pg_dir" "$pg_port"
export TARNO_TEST_PG
TARNO_TEST_PG=$(bash "$root/.ci/postgres.sh" uri "$pg_port")

echo "== Running the tests"
junit="$build/test-results.xml"
rm -rf "$build/test-results"
status=0
ctest --test-dir "$build" --output-on-failure -j"${TARNO_CTEST_JOBS:-1}" --output-junit "$junit" \
  "${ctest_arguments[@]}" || status=$?
finished=$(date +%s)

python3 "$root/tools/test-summary.py" "$build/test-results" | tee "$build/test-summary.txt" || true
echo "Build $((built - started)) s, tests $((finished - built)) s; ctest's results: $junit"
exit "$status"
