#!/usr/bin/env bash
# Makes the virtual machine's root file system in ROOT (default out/vm/root): Debian 12
# with systemd, the grader's packages and a teacher's account, `docente` (uid 1500),
# whose systemd user manager starts at boot (lingering), as on a teacher's own machine.
# Run as root; made once, then reused by run.sh while the list of packages is the same.
set -euo pipefail
root=${1:-out/vm/root}
packages=systemd,systemd-sysv,dbus,dbus-user-session,libpam-systemd,bubblewrap,python3,python3-jinja2,python3-pytest,cmake,make,g++,unzip,util-linux,procps
stamp="$root/.made-with"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$packages" ]; then
  exit 0
fi
rm -rf "$root"
mkdir -p "$(dirname "$root")"
# The mirror this machine's apt uses for Debian itself.
mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
if [ -z "$mirror" ]; then
  mirror=$(sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\/debian\) .*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n 1)
fi
debootstrap --variant=minbase --include="$packages" bookworm "$root" "$mirror"
chroot "$root" useradd -m -u 1500 -s /bin/bash docente
mkdir -p "$root/var/lib/systemd/linger"
touch "$root/var/lib/systemd/linger/docente"
echo grade-vm >"$root/etc/hostname"
rm -f "$root"/var/cache/apt/archives/*.deb
echo "$packages" >"$stamp"
