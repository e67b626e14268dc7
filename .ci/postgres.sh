#!/usr/bin/env bash
# A throw-away PostgreSQL 15 server for the tests, on loopback: `postgres.sh start DIR [PORT]`
# initialises DIR and starts the server there (as the postgres user, since initdb refuses root);
# `postgres.sh stop DIR` stops it. The server trusts its superuser postgres and asks every other
# user for a password, so that the tests can try a wrong one. Print the connect path for
# TARNO_TEST_PG with `postgres.sh uri PORT`.
set -euo pipefail
PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
command=${1:?start, stop or uri}
case "$command" in
  start)
    dir=${2:?the server folder}
    port=${3:-55432}
    mkdir -p "$dir"
    as_postgres=()
    if [ "$(id -u)" = 0 ]; then
      chown postgres: "$dir"
      as_postgres=(runuser -u postgres --)
    fi
    "${as_postgres[@]}" "$PGBIN/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
    {
      echo "local all postgres trust"
      echo "host all postgres 127.0.0.1/32 trust"
      echo "host all all 127.0.0.1/32 scram-sha-256"
    } | "${as_postgres[@]}" tee "$dir/data/pg_hba.conf" >/dev/null
    "${as_postgres[@]}" "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/log" -w \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=200" start >/dev/null
    ;;
  stop)
    dir=${2:?the server folder}
    as_postgres=()
    [ "$(id -u)" = 0 ] && as_postgres=(runuser -u postgres --)
    "${as_postgres[@]}" "$PGBIN/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
    ;;
  uri)
    echo "postgresql://postgres@127.0.0.1:${2:-55432}/postgres"
    ;;
  *)
    echo "usage: postgres.sh start DIR [PORT] | stop DIR | uri [PORT]" >&2
    exit 2
    ;;
esac
