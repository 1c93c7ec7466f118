#!/usr/bin/env bash
# A one-node Slurm cluster of its own in a scratch folder, for the tests and for trying
# mbsplit --scheduler slurm on one machine: munged, slurmctld and slurmd (Debian's munge,
# slurmctld, slurmd and slurm-client) with a slurm.conf, a munge key, state, spool, logs
# and sockets all inside DIR, on free ports of 127.0.0.1. Nothing outside DIR is touched.
#
#   tools/slurm-cluster.sh start DIR [CPUS]   starts it; prints "export SLURM_CONF=DIR/slurm.conf"
#                                             (source that line, then sbatch, squeue, ... use it)
#   tools/slurm-cluster.sh stop DIR           stops the daemons (DIR is left for the logs)
#
# The daemons run as the user who starts them (root in CI). Finished jobs are recorded one
# line each in DIR/jobcomp.log (Slurm's job completion log): `wc -l` counts the jobs the
# controller allocated. Status 0 when the cluster is up (its node idle) within 30 s, 1 if
# not (the daemons' logs in DIR say why), 2 for a bad argument or missing programs.
set -euo pipefail

usage() {
    echo "usage: $0 start DIR [CPUS] | stop DIR" >&2
    exit 2
}
[[ $# -ge 2 ]] || usage
action=$1
dir=$2

stop() {
    local name pid
    for name in slurmd slurmctld munged; do
        [[ -f $dir/$name.pid ]] || continue
        pid=$(<"$dir/$name.pid")
        [[ $pid =~ ^[0-9]+$ ]] || continue
        kill -TERM "$pid" 2>/dev/null || continue
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        rm -f -- "$dir/$name.pid"
    done
}

case $action in
    stop)
        [[ -d $dir ]] || exit 0
        dir=$(cd -- "$dir" && pwd)
        stop
        exit 0
        ;;
    start) ;;
    *) usage ;;
esac

for program in munged slurmctld slurmd sbatch squeue sinfo; do
    command -v "$program" >/dev/null 2>&1 || [[ -x /usr/sbin/$program ]] || {
        echo "$0: $program is not installed (Debian: munge slurmctld slurmd slurm-client)" >&2
        exit 2
    }
done
PATH=$PATH:/usr/sbin
mkdir -p -- "$dir"
dir=$(cd -- "$dir" && pwd)
# munged wants its folders private; its socket path must stay short (108 bytes).
mkdir -p -- "$dir/munge" "$dir/state" "$dir/spool"
chmod 700 "$dir/munge"
cpus=${3:-$(nproc)}
user=$(id -un)
memory=$(awk '/MemTotal/ { printf "%d", $2 / 1024 / 2 }' /proc/meminfo)

# Two free TCP ports on 127.0.0.1 for the controller and the node.
free_port() {
    local p
    for _ in $(seq 200); do
        p=$((20000 + RANDOM % 30000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
            echo "$p"
            return
        fi
    done
    echo "$0: no free port" >&2
    exit 1
}
ctld_port=$(free_port)
slurmd_port=$(free_port)
while [[ $slurmd_port == "$ctld_port" ]]; do slurmd_port=$(free_port); done

if [[ ! -f $dir/munge/munge.key ]]; then
    head -c 1024 /dev/urandom >"$dir/munge/munge.key"
fi
chmod 400 "$dir/munge/munge.key"
socket=$dir/munge/munge.socket
host=$(hostname -s)

cat >"$dir/slurm.conf" <<EOF
# A one-node cluster made by tools/slurm-cluster.sh in $dir.
ClusterName=mbtest
SlurmctldHost=$host(127.0.0.1)
SlurmUser=$user
SlurmdUser=$user
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$dir/jobcomp.log
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
SwitchType=switch/none
ReturnToService=2
# The node as configured here, whatever the machine has (CPUS may exceed its cores).
SlurmdParameters=config_overrides
MaxArraySize=100001
MaxJobCount=100000
MinJobAge=600
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
KillWait=5
NodeName=mbnode NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=main Nodes=mbnode Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$dir/slurm.conf

stop # a cluster left running in DIR by an earlier start
munged --force --socket="$socket" --key-file="$dir/munge/munge.key" \
    --pid-file="$dir/munged.pid" --log-file="$dir/munge/munged.log" \
    --seed-file="$dir/munge/munged.seed"
slurmctld -i -f "$SLURM_CONF"
slurmd -N mbnode -f "$SLURM_CONF"

# Up when the node answers idle.
for _ in $(seq 150); do
    if [[ $(sinfo -h -N -o '%t' 2>/dev/null) == idle ]]; then
        echo "export SLURM_CONF=$SLURM_CONF"
        exit 0
    fi
    sleep 0.2
done
echo "$0: the cluster in $dir did not come up within 30 s; see $dir/slurmctld.log and $dir/slurmd.log" >&2
stop
exit 1
