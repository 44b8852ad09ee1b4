#!/usr/bin/env bash
# The throw-away single-node Slurm cluster that the Slurm tests submit to; CTest
# runs "start" before them and "stop" after them, also when they fail.
#
#   slurm_test_cluster.sh start STATE_DIR
#   slurm_test_cluster.sh stop STATE_DIR
#
# start makes a temporary folder with a new munge key, runs munged with its
# socket there, writes a minimal slurm.conf (this machine as controller and
# only node on 127.0.0.1, free ports, one default partition, no accounting, no
# cgroups, state, spool and logs in the folder) and starts slurmctld and slurmd
# on it, then waits until the node takes jobs. It writes into STATE_DIR:
#   slurm.conf  the configuration (the tests get it as SLURM_CONF)
#   cluster     the temporary folder, for stop
# stop ends the daemons by their pid files and removes the folder and the
# state files; it also clears what an interrupted run left behind.
#
# The daemons run as the calling user (root on the test machines: slurmd
# starts the jobs under the submitting user's id, which needs root).
#
# With LUMBRITH_NO_SLURM=1 start does nothing and the Slurm tests skip;
# otherwise missing programs are an error, so that a machine without them fails
# loudly rather than skipping.
set -euo pipefail

# $action, $state, say, skip_asked, port_in_use and free_port.
# shellcheck source=../support/fixture_server.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/fixture_server.sh"

# Ends the daemon whose pid is in file $1, waiting up to ten seconds.
end_daemon() {
  local pid
  [ -s "$1" ] || return 0
  pid=$(cat "$1")
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

stop_cluster() {
  local cluster
  if [ -f "$state/cluster" ]; then
    cluster=$(cat "$state/cluster")
    if [ -n "$cluster" ] && [ -d "$cluster" ]; then
      # Jobs still running end with the node's daemon.
      end_daemon "$cluster/slurmd.pid"
      end_daemon "$cluster/slurmctld.pid"
      end_daemon "$cluster/munged.pid"
      rm -rf -- "$cluster"
    fi
  fi
  rm -f "$state/cluster" "$state/slurm.conf"
}

show_logs() {
  local f
  for f in "$1"/*.log; do
    [ -f "$f" ] || continue
    say "---- $f (last lines)"
    tail -n 20 "$f" >&2
  done
}

start_cluster() {
  mkdir -p "$state"
  stop_cluster # what an interrupted run left behind
  if skip_asked LUMBRITH_NO_SLURM "no cluster started, the Slurm tests skip"; then return 0; fi
  if [ "$(id -u)" -ne 0 ]; then
    say "slurmd starts jobs under the submitting user's id and must run as root; run the tests as root"
    say "or set LUMBRITH_NO_SLURM=1 to skip the Slurm tests."
    return 1
  fi
  local p
  for p in munged mungekey slurmctld slurmd sbatch squeue scontrol; do
    if ! command -v "$p" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$p" ]; then
      say "$p is missing (Debian packages slurm-wlm and munge; scripts/setup.sh installs them)."
      say "Set LUMBRITH_NO_SLURM=1 to skip the Slurm tests."
      return 1
    fi
  done
  export PATH="$PATH:/usr/sbin:/sbin"

  local cluster host cpus ctld_port node_port
  cluster=$(mktemp -d /tmp/lumbrith-slurm.XXXXXX)
  chmod 755 "$cluster"
  echo "$cluster" >"$state/cluster"
  mkdir -p "$cluster/state" "$cluster/spool"

  # munge: a new key, the daemon's socket, pid and log in the folder.
  dd if=/dev/urandom of="$cluster/munge.key" bs=1024 count=1 status=none
  chmod 400 "$cluster/munge.key"
  mkdir -m 700 "$cluster/munge"
  if ! munged --force --key-file="$cluster/munge.key" --socket="$cluster/munge/munge.socket" \
    --pid-file="$cluster/munged.pid" --log-file="$cluster/munged.log" --seed-file="$cluster/munge/seed"; then
    show_logs "$cluster"
    return 1
  fi

  host=$(hostname -s)
  cpus=$(nproc)
  ctld_port=$(free_port 16817)
  node_port=$(free_port $((ctld_port + 1)) "$ctld_port")
  cat >"$state/slurm.conf" <<EOF
ClusterName=lumbrith-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=$(id -un)
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$cluster/munge/munge.socket
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
SlurmctldTimeout=30
SlurmdTimeout=30
MinJobAge=600
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=100 State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
  cp "$state/slurm.conf" "$cluster/slurm.conf"
  export SLURM_CONF="$cluster/slurm.conf"

  if ! slurmctld -c -f "$SLURM_CONF" || ! slurmd -f "$SLURM_CONF"; then
    say "the Slurm daemons did not start"
    show_logs "$cluster"
    return 1
  fi
  # Ready when the node is idle and takes jobs.
  local st
  for _ in $(seq 1 300); do
    st=$(sinfo -h -n "$host" -o '%t' 2>/dev/null || true)
    if [ "$st" = idle ]; then
      say "cluster up: $SLURM_CONF ($cpus CPUs on $host, controller port $ctld_port)"
      return 0
    fi
    sleep 0.2
  done
  say "the node did not become idle within 60 s (state: ${st:-none})"
  show_logs "$cluster"
  return 1
}

case "$action" in
  start)
    if ! start_cluster; then
      stop_cluster
      exit 1
    fi
    ;;
  stop) stop_cluster ;;
  *) fixture_usage ;;
esac
