#!/usr/bin/env bash
# The throw-away PostgreSQL server that the review tests' PostgreSQL cases
# run against; CTest runs "start" before them and "stop" after them.
#
#   pg_test_server.sh start STATE_DIR
#   pg_test_server.sh stop STATE_DIR
#
# start makes a new cluster in a temporary folder (password authentication,
# SCRAM), starts it listening on 127.0.0.1 only, at a free port, with its
# socket in that folder, and writes into STATE_DIR:
#   url       postgresql://lumbrith_test@127.0.0.1:PORT/postgres  (no password)
#   pgpass    the PostgreSQL password file that holds the password (mode 0600);
#             the tests get it as PGPASSFILE
#   cluster   the temporary folder, for stop
# stop stops that server and removes the folder and the state files; it also
# clears what an interrupted run left behind.
#
# The server refuses to run as root: as root the cluster belongs to the
# unprivileged account "postgres" (made by Debian's postgresql package) and the
# server programs run under it.
#
# With LUMBRITH_NO_POSTGRES=1 start does nothing and the PostgreSQL cases skip;
# otherwise missing server programs are an error, so that a machine without
# them fails loudly rather than skipping.
set -euo pipefail

# $action, $state, say, skip_asked, port_in_use and free_port.
# shellcheck source=../support/fixture_server.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/fixture_server.sh"

bindir() {
  local dirs
  dirs=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -z "$dirs" ] || [ ! -x "$dirs/initdb" ] || [ ! -x "$dirs/pg_ctl" ]; then
    say "no PostgreSQL server programs in /usr/lib/postgresql/*/bin (Debian package postgresql;"
    say "scripts/setup.sh installs it). Set LUMBRITH_NO_POSTGRES=1 to skip the PostgreSQL cases."
    return 1
  fi
  echo "$dirs"
}

# Runs a server program as the cluster's owner, from a folder that owner may
# enter (the build folder may be private to root).
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

stop_cluster() {
  local cluster
  [ -f "$state/cluster" ] || { rm -f "$state/url" "$state/pgpass"; return 0; }
  cluster=$(cat "$state/cluster")
  if [ -n "$cluster" ] && [ -d "$cluster" ]; then
    if [ -f "$cluster/data/postmaster.pid" ]; then
      local bin
      bin=$(bindir) && as_owner "$bin/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1 ||
        say "could not stop the server in $cluster (see $cluster/log)"
    fi
    rm -rf -- "$cluster"
  fi
  rm -f "$state/cluster" "$state/url" "$state/pgpass"
}

start_cluster() {
  mkdir -p "$state"
  stop_cluster # what an interrupted run left behind
  if skip_asked LUMBRITH_NO_POSTGRES "no server started, the PostgreSQL cases skip"; then return 0; fi
  local bin cluster password port started=""
  bin=$(bindir)
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    say "running as root, but there is no account 'postgres' to run the server under"
    say "(Debian package postgresql makes it)"
    return 1
  fi

  cluster=$(mktemp -d /tmp/lumbrith-pg.XXXXXX)
  echo "$cluster" >"$state/cluster"
  password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  (umask 077 && printf '%s\n' "$password" >"$cluster/pwfile")
  if [ "$(id -u)" -eq 0 ]; then
    chown -R postgres: "$cluster"
  fi

  if ! as_owner "$bin/initdb" -D "$cluster/data" -U lumbrith_test --pwfile="$cluster/pwfile" \
       --auth=scram-sha-256 -E UTF8 --no-locale -N >"$cluster/initdb.log" 2>&1; then
    say "initdb failed:"
    cat "$cluster/initdb.log" >&2
    return 1
  fi
  rm -f "$cluster/pwfile"

  # A random port that nothing listens on; another program may take it
  # between the look and the start, so a failed start tries the next one.
  for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 40000))
    port_in_use "$port" && continue
    if as_owner "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/log" -w -t 60 \
         -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$cluster -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
         start >/dev/null 2>&1; then
      started=1
      break
    fi
  done
  if [ -z "$started" ]; then
    say "the server did not start; its log:"
    cat "$cluster/log" >&2 || true
    return 1
  fi

  (umask 077 && printf '127.0.0.1:%s:*:lumbrith_test:%s\n' "$port" "$password" >"$state/pgpass")
  echo "postgresql://lumbrith_test@127.0.0.1:$port/postgres" >"$state/url"
  say "server of $cluster listening on 127.0.0.1:$port"
}

case "$action" in
  start) start_cluster ;;
  stop) stop_cluster ;;
  *) fixture_usage ;;
esac
