#!/usr/bin/env bash
# Runs COMMAND with a Slurm cluster of one node started here for it, and stops the cluster
# after, whatever happens:  bash with_slurm.sh DIR COMMAND...
# munged with a key made for the run, slurmctld and slurmd in the foreground on free
# loopback ports, their state, spool, sockets and logs under DIR (emptied first). COMMAND
# runs with SLURM_CONF set; the exit status is COMMAND's, or 3 when the cluster did not
# start (its logs are printed). The node has the machine's CPUs, or SLURM_NODE_CPUS.
set -euo pipefail
dir=$1
shift
rm -rf -- "$dir"
mkdir -p -- "$dir"/{munge,state,spool,log}
dir=$(cd -- "$dir" && pwd -P)
chmod 700 "$dir/munge"

# The daemons, each told to end with this script even when it is killed outright
# (setpriv's parent-death signal), and stopped by it on every other way out.
pids=()
daemon() {
  setpriv --pdeathsig TERM -- "$@" &
  pids+=($!)
}
# shellcheck disable=SC2317 # run by the trap
stop() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
trap stop EXIT
trap 'exit 130' INT TERM

cannot_start() {
  echo "with_slurm.sh: $1; the logs:" >&2
  tail -n 30 -- "$dir"/log/* >&2 || true
  exit 3
}

# A port that nothing listens on, from a range above the usual ones.
free_port() {
  local port
  for ((port = $1; port < $1 + 200; port++)); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  return 1
}

# munge: a key of its own, a socket in DIR.
dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$dir/munge/munge.key"
socket="$dir/munge/munge.socket"
daemon munged --foreground --force --socket="$socket" --key-file="$dir/munge/munge.key" \
  --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" \
  --seed-file="$dir/munge/munged.seed" 2>>"$dir/log/munged.log"
for ((i = 0; i < 100; i++)); do
  [[ -S $socket ]] && break
  sleep 0.1
done
[[ -S $socket ]] || cannot_start "munged did not start"

host=$(hostname -s)
# From a place of the range that DIR picks, so that the clusters of two builds' tests
# running at once look at different ports first.
offset=$(printf '%s' "$dir" | cksum | cut -d ' ' -f 1)
ctl_port=$(free_port $((26817 + offset % 1000 * 2)))
node_port=$(free_port $((ctl_port + 1)))
cpus=${SLURM_NODE_CPUS:-$(nproc)}
cat >"$dir/slurm.conf" <<EOF
ClusterName=grade-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctl_port
SlurmdPort=$node_port
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
MinJobAge=600
InactiveLimit=0
KillWait=5
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=grade Nodes=$host Default=YES MaxTime=INFINITE State=UP OverSubscribe=NO
EOF
export SLURM_CONF="$dir/slurm.conf"

daemon slurmctld -D -i -f "$SLURM_CONF" >>"$dir/log/slurmctld.out" 2>&1
daemon slurmd -D -f "$SLURM_CONF" -N "$host" >>"$dir/log/slurmd.out" 2>&1

# The node ready for jobs.
for ((i = 0; i < 300; i++)); do
  state=$(sinfo -h -N -o %T 2>/dev/null || true)
  [[ $state == idle* ]] && break
  for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null || cannot_start "a daemon ended (pid $pid)"
  done
  sleep 0.2
done
[[ $state == idle* ]] || cannot_start "the node is not idle: ${state:-no answer}"

status=0
"$@" || status=$?
exit "$status"
