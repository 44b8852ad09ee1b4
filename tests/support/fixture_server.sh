# shellcheck shell=bash
# What the throw-away servers of the tests (tests/review/pg_test_server.sh and
# tests/slurm/slurm_test_cluster.sh) share; they source it after
# "set -euo pipefail". It reads their command line "start|stop STATE_DIR" into
# $action and $state, and gives them say (a message on standard error, named by
# the script), skip_asked and the look for free ports on 127.0.0.1.

fixture_usage() {
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
}

action=${1:-}
state=${2:-}
if [ -z "$action" ] || [ -z "$state" ]; then
  fixture_usage
fi

say() { echo "$(basename "$0" .sh): $*" >&2; }

# Whether something listens on port $1 of 127.0.0.1.
port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Whether the variable named $1 is 1, asking for no server (the tests then
# skip); says so, followed by $2.
skip_asked() {
  [ "${!1:-}" = 1 ] || return 1
  say "$1=1: $2"
}

# A port that nothing listens on, from $1 upwards, other than $2.
free_port() {
  local port=$1
  while port_in_use "$port" || [ "$port" = "${2:-}" ]; do port=$((port + 1)); done
  echo "$port"
}
