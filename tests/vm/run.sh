#!/usr/bin/env bash
# The box's caps on a teacher's own machine: Debian 12 booting cgroup v2 alone, systemd,
# and the grader run by the teacher, `docente`, who is not root. Boots it in qemu with
# Debian's cloud kernel, without KVM (software emulation: slow, but everywhere), runs
# tests/grader/test_caps.py as docente inside, and brings its output out on the serial
# console; exits with pytest's status there. A skip fails here, but for /build's size,
# which a grader that is not root does not give yet: every other cap must hold.
#
#   bash tests/vm/run.sh [WORK]      WORK (default out/vm) keeps the root file system,
#                                    made once by make-root.sh, the disk and the console.
# Run as root (debootstrap, chroot). Needs qemu-system-x86, linux-image-cloud-amd64,
# debootstrap and e2fsprogs.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(realpath -m "${1:-out/vm}")
root="$work/root"
mkdir -p "$work"
bash tests/vm/make-root.sh "$root"

kernel=$(printf "%s\n" /boot/vmlinuz-*-cloud-amd64 | sort -V | tail -n 1)
initrd=/boot/initrd.img-${kernel#/boot/vmlinuz-}
[ -f "$initrd" ] || { echo "run.sh: no $initrd (linux-image-cloud-amd64)" >&2; exit 2; }

# The project, as docente's own copy; the test's unit, which runs it once the user
# manager is up, and powers the machine off.
home="$root/home/docente"
rm -rf "$home/tree"
mkdir -p "$home/tree"
tar -c --exclude=./.git --exclude='./build*' --exclude=./out --exclude='./out-*' . \
  | tar -x -C "$home/tree"
chown -R 1500:1500 "$home"
install -m 755 tests/vm/in-vm.sh "$root/usr/local/bin/grade-vm-test"
cat >"$root/etc/systemd/system/grade-vm-test.service" <<'EOF'
[Unit]
Description=The box's caps, as the teacher docente
After=multi-user.target user@1500.service
Wants=user@1500.service

[Service]
Type=oneshot
ExecStart=/usr/local/bin/grade-vm-test
StandardOutput=tty
StandardError=tty
TTYPath=/dev/ttyS0
ExecStopPost=/usr/bin/systemctl --no-block poweroff

[Install]
WantedBy=multi-user.target
EOF
ln -sf /etc/systemd/system/grade-vm-test.service \
  "$root/etc/systemd/system/multi-user.target.wants/grade-vm-test.service"
# The console is the test's alone.
ln -sf /dev/null "$root/etc/systemd/system/serial-getty@ttyS0.service"
ln -sf /dev/null "$root/etc/systemd/system/getty@tty1.service"

disk="$work/disk.ext4"
rm -f "$disk"
mke2fs -q -t ext4 -d "$root" -L grade-vm "$disk" 8G

console="$work/console.log"
started=$(date +%s)
# 4 processors and 6 GiB: two boxes of 2 GiB at a time, as the test grades them. A disk
# error (the host's disk full) is the guest's to see, not a pause; 30 minutes at most.
timeout 1800 qemu-system-x86_64 -accel tcg,thread=multi -cpu max -smp 4 -m 6G \
  -kernel "$kernel" -initrd "$initrd" \
  -append "root=/dev/vda rw console=ttyS0 systemd.unified_cgroup_hierarchy=1 quiet" \
  -drive "file=$disk,if=virtio,format=raw,werror=report,rerror=report" -nographic -no-reboot -nic none \
  -serial "file:$console" -monitor none </dev/null || true
echo "run.sh: the machine ran $(( $(date +%s) - started )) s"
status=$(sed -n 's/^grade-vm-test: pytest exited \([0-9]*\).*/\1/p' "$console" | tail -n 1)
sed -n '/^grade-vm-test: begins/,/^grade-vm-test: pytest exited/p' "$console"
if [ -z "$status" ]; then
  echo "run.sh: the test did not end inside the machine; the console's end:" >&2
  tail -n 40 "$console" >&2
  exit 1
fi
skipped=$(grep -a '^skipped: ' "$console" || true)
only_build="skipped: the box's caps that this machine does not give the grader could not be checked here: spazio di /build (its reports' first line names them)"
if [ "$status" = 77 ] && [ "$(printf '%s' "$skipped" | tr -d '\r')" = "$only_build" ]; then
  echo "run.sh: every cap held but /build's size, which the teacher's grader does not give"
  exit 0
fi
exit "$status"
