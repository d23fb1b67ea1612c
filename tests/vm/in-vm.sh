#!/bin/bash
# Inside the virtual machine, as root, once the system is up: runs the box's caps test as
# docente, with docente's systemd user manager (lingering) and its bus, as docente's own
# shell has them; its output and status go to the console for run.sh.
echo "grade-vm-test: begins"
echo "grade-vm-test: $(uname -r), cgroup controllers: $(cat /sys/fs/cgroup/cgroup.controllers)"
uid=$(id -u docente)
for _ in $(seq 120); do
  [ -S "/run/user/$uid/bus" ] && break
  sleep 1
done
cd /home/docente/tree/tests/grader || exit 1
start=$(date +%s)
runuser -u docente -- env -i HOME=/home/docente PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
  XDG_RUNTIME_DIR="/run/user/$uid" DBUS_SESSION_BUS_ADDRESS="unix:path=/run/user/$uid/bus" \
  PYTHONDONTWRITEBYTECODE=1 GRADER_RUNS=/home/docente/runs GRADER_EMULATED=1 \
  /usr/bin/python3 -m pytest -q -rs --tb=short -p no:cacheprovider \
  --basetemp=/home/docente/pytest test_caps.py
status=$?
echo "grade-vm-test: pytest exited $status after $(( $(date +%s) - start )) s"
