# shellcheck shell=bash
# shellcheck disable=SC2154 # reads the variables and arrays exercise/grade sets before sourcing it
# The box a submission is built and run in, sourced by exercise/grade.
#
# Each box is bubblewrap with every namespace unshared (no network, its own processes),
# everything read-only (/, /dev, the system, the kit at /src, the submission at
# /submission) but its build folder at /build and its /tmp, each of a fixed size. Inside,
# prlimit holds CPU time, memory, file size, open files and processes of each process;
# around it, a cgroup of its own holds the memory, the processes and the CPU share of the
# whole box, and timeout holds the wall clock and ends the whole box. When the grader
# runs as root, each box also runs as a uid of its own, with no capabilities.

# Limits, one per box; each can be changed from the environment.
: "${GRADE_CPU_SECONDS:=120}"              # CPU time of one process
: "${GRADE_MEMORY_BYTES:=$((2 << 30))}"    # address space of one process
: "${GRADE_BOX_MEMORY_BYTES:=$((2 << 30))}"  # memory of the whole box, its files in memory too
: "${GRADE_FILE_BYTES:=$((64 << 20))}"     # the largest file a box may write
: "${GRADE_BUILD_BYTES:=$((512 << 20))}"   # the size of /build
: "${GRADE_TMP_BYTES:=$((256 << 20))}"     # the size of /tmp
: "${GRADE_PROCESSES:=128}"                # processes of one box at a time
: "${GRADE_OPEN_FILES:=256}"
: "${GRADE_LOG_BYTES:=$((1 << 20))}"       # output kept per phase, the rest cut
: "${GRADE_ARCHIVE_BYTES:=$((64 << 20))}"  # an archive's files, unpacked, in all
: "${GRADE_ARCHIVE_FILES:=1000}"           # an archive's entries
: "${GRADE_UID_BASE:=1900000000}"          # the boxes' uids when the grader is root
# Every box weighs the same for the CPU, however many processes it runs (the default
# weight of a cgroup v1 group).
box_cpu_shares=1024

box_uid() {  # $1: the box's number; the uid it runs as (root only)
  echo $((GRADE_UID_BASE + $1))
}

# The cgroups the boxes' own are made in, one for each of memory, pids and cpu, below the
# grader's own: box_cgroup_root[CONTROLLER] is its path in that controller's hierarchy.
# box_missing lists, in Italian, the caps of the whole box this machine does not allow
# (no cgroup-tools, no cgroup the grader may write, no tmpfs it may mount); the reports'
# first line names them, and the limits of each process stay.
declare -gA box_cgroup_root=()
box_missing=()
box_caps_setup() {
  local controller own path word
  local -A word_of=([memory]=memoria [pids]=processi [cpu]=CPU)
  local tools=1
  for word in cgcreate cgset cgget cgexec cgdelete; do
    command -v "$word" >/dev/null || tools=0
  done
  for controller in memory pids cpu; do
    if ((tools)); then
      # The grader's own cgroup in this controller's hierarchy (cgroup v1, where
      # /proc/self/cgroup names the controller).
      own=$(awk -F: -v c="$controller" '{ n = split($2, names, ","); for (i = 1; i <= n; i++) if (names[i] == c) { print $3; exit } }' /proc/self/cgroup)
      path="${own%/}/grade.$$"
      if [[ -n $own ]] && cgcreate -g "$controller:$path" 2>/dev/null; then
        box_cgroup_root[$controller]=$path
        # The boxes together weigh as much as the jobs they are, against the machine's
        # other processes; each box inside as much as any other.
        [[ $controller == cpu ]] && cgset -r cpu.shares=$((box_cpu_shares * jobs)) "$path"
        continue
      fi
    fi
    box_missing+=("${word_of[$controller]} del box")
  done
  # The sizes of /build and /tmp are tmpfs that the grader mounts, as root; where it
  # cannot (not root, or a container that forbids it), /tmp is bubblewrap's own tmpfs of
  # that size and /build has none.
  box_disks_mounted=0
  if ((sandbox && EUID == 0)); then
    local probe="$scratch/probe-disk"
    mkdir -p -- "$probe" &&
      mount -t tmpfs -o size=1m,mode=755 grade-probe "$probe" 2>/dev/null &&
      umount -- "$probe" && box_disks_mounted=1
    rmdir -- "$probe" 2>/dev/null
  fi
  ((sandbox && !box_disks_mounted)) && box_missing+=("spazio di /build")
  return 0
}

# Removes the boxes' cgroups, once their processes are gone.
box_caps_release() {
  local controller
  for controller in "${!box_cgroup_root[@]}"; do
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      cgdelete -r -g "$controller:${box_cgroup_root[$controller]}" 2>/dev/null && break
      sleep 0.2
    done
  done
}

# Makes box ID's cgroups, with its caps, once, and sets box_cgexec to cgexec's arguments
# that put a command in them.
box_cgroup() {
  local id=$1 controller path
  box_cgexec=()
  for controller in "${!box_cgroup_root[@]}"; do
    path="${box_cgroup_root[$controller]}/box$id"
    box_cgexec+=(-g "$controller:$path")
    [[ -e $scratch/cgroups/$id.$controller ]] && continue
    cgcreate -g "$controller:$path" || return
    case $controller in
      memory)
        cgset -r memory.limit_in_bytes="$GRADE_BOX_MEMORY_BYTES" "$path" || return
        # With swap, memory and swap together; the file is there only with swap accounting.
        cgset -r memory.memsw.limit_in_bytes="$GRADE_BOX_MEMORY_BYTES" "$path" 2>/dev/null ;;
      pids) cgset -r pids.max="$GRADE_PROCESSES" "$path" || return ;;
      cpu) cgset -r cpu.shares="$box_cpu_shares" "$path" || return ;;
    esac
    mkdir -p -- "$scratch/cgroups" && : >"$scratch/cgroups/$id.$controller"
  done
}

# What the caps of box ID held back, in a teacher's words (empty when nothing): the
# processes the memory cap stopped, the processes refused at the process cap, and a
# /build or /tmp that was filled.
box_events() {
  local id=$1 build=$2 tmp=$3 n notes=()
  if [[ ${box_cgroup_root[memory]+x} ]]; then
    n=$(cgget -nv -r memory.oom_control "${box_cgroup_root[memory]}/box$id" 2>/dev/null |
      awk '$1 == "oom_kill" { print $2 }')
    ((${n:-0} > 0)) &&
      notes+=("il box ha superato il limite di memoria ($((GRADE_BOX_MEMORY_BYTES >> 20)) MiB), e il sistema ne ha fermato i processi più grandi")
  fi
  if [[ ${box_cgroup_root[pids]+x} ]]; then
    n=$(cgget -nv -r pids.events "${box_cgroup_root[pids]}/box$id" 2>/dev/null |
      awk '$1 == "max" { print $2 }')
    ((${n:-0} > 0)) && notes+=("il box ha raggiunto il limite di $GRADE_PROCESSES processi")
  fi
  local folder shown size
  for folder in "$build=/build=$GRADE_BUILD_BYTES" "$tmp=/tmp=$GRADE_TMP_BYTES"; do
    size=${folder##*=} folder=${folder%=*} shown=${folder##*=} folder=${folder%=*}
    mountpoint -q -- "$folder" 2>/dev/null || continue
    # Full: less room left than a file of the largest size a box may write.
    n=$(stat -f -c '%a * %S' -- "$folder")
    ((n < GRADE_FILE_BYTES)) && notes+=("il box ha riempito $shown ($((size >> 20)) MiB)")
  done
  local IFS=$'\x1f'
  n="${notes[*]}"
  printf '%s' "${n//$'\x1f'/ — }"
}

# Gives box ID's build folder and /tmp their sizes: each a tmpfs of its own, where the
# grader may mount them (box_caps_setup); elsewhere /tmp is bubblewrap's tmpfs of that
# size and the build folder has no size of its own (box_missing says so).
# box_disks BUILD TMP
box_disks() {
  mkdir -p -- "$1" "$2" || return
  ((box_disks_mounted)) || return 0
  mount -t tmpfs -o "size=$GRADE_BUILD_BYTES,mode=755" grade-build "$1" &&
    mount -t tmpfs -o "size=$GRADE_TMP_BYTES,mode=700" grade-tmp "$2"
}

# Unmounts the tmpfs below FOLDER, the deepest first: box_disks_release FOLDER
box_disks_release() {
  local mounted
  awk -v top="$1/" '{ gsub(/\\040/, " ", $2) } index($2, top) == 1 { print $2 }' /proc/mounts |
    sort -r | while IFS= read -r mounted; do
      umount -l -- "$mounted"
    done
}

# Runs COMMAND... in a box, with WALL seconds of wall clock: box ID WALL SUBMISSION BUILD
# COMMAND... (SUBMISSION and BUILD are folders of the scratch; a /tmp of its own is the
# folder tmp beside BUILD when box_disks mounted it). Exit status 124 when the wall clock
# ran out, else COMMAND's.
box() {
  local id=$1 wall=$2 sub=$3 build=$4
  shift 4
  local tmp="${build%/*}/tmp"
  local caps=()
  box_cgroup "$id" || return 125
  ((${#box_cgexec[@]})) && caps=(cgexec "${box_cgexec[@]}" --)
  # With the box's own process cap, the one of each process is only a backstop, so that
  # the cgroup's, which the report can name, is the one a fork bomb meets.
  local processes=$GRADE_PROCESSES
  [[ ${box_cgroup_root[pids]+x} ]] && processes=$((2 * GRADE_PROCESSES))
  local limits=(prlimit --cpu="$GRADE_CPU_SECONDS" --as="$GRADE_MEMORY_BYTES"
    --fsize="$GRADE_FILE_BYTES" --nproc="$processes" --nofile="$GRADE_OPEN_FILES"
    --core=0 --)
  if ((!sandbox)); then
    (cd -- "$build" && exec "${caps[@]}" timeout -k 5 "$wall" "${limits[@]}" "$@") </dev/null
    return
  fi
  local user=()
  if ((EUID == 0)); then
    local uid
    uid=$(box_uid "$id")
    user=(setpriv --reuid="$uid" --regid="$uid" --clear-groups --inh-caps=-all --)
  fi
  local system=(--ro-bind /usr /usr)
  local link
  for link in bin sbin lib lib32 lib64 libx32; do
    if [[ -L /$link ]]; then
      system+=(--symlink "$(readlink "/$link")" "/$link")
    elif [[ -d /$link ]]; then
      system+=(--ro-bind "/$link" "/$link")
    fi
  done
  # The compilers' alternatives and the loader's cache, and nothing else of /etc.
  [[ -d /etc/alternatives ]] && system+=(--ro-bind /etc/alternatives /etc/alternatives)
  [[ -f /etc/ld.so.cache ]] && system+=(--ro-bind /etc/ld.so.cache /etc/ld.so.cache)
  local tmp_mount=(--size "$GRADE_TMP_BYTES" --tmpfs /tmp)
  if mountpoint -q -- "$tmp"; then
    ((EUID == 0)) && chown "$(box_uid "$id")" -- "$tmp"
    tmp_mount=(--bind "$tmp" /tmp)
  fi
  # The limits are set inside the box, so that its processes are counted in its own user
  # namespace: a fork bomb uses up its own box's processes, not the others'. The wall
  # clock is timeout's TERM, then KILL: its status is 124 only when the time ran out.
  "${caps[@]}" timeout -k 5 "$wall" "${user[@]}" bwrap \
    --unshare-all --die-with-parent --new-session \
    "${system[@]}" --proc /proc --dev /dev --remount-ro /dev "${tmp_mount[@]}" \
    --ro-bind "$scratch/src" /src --ro-bind "$sub" /submission --bind "$build" /build \
    --remount-ro / --chdir /build --clearenv --setenv PATH /usr/local/bin:/usr/bin:/bin \
    --setenv HOME /tmp --setenv TMPDIR /tmp --setenv LANG C.UTF-8 \
    -- "${limits[@]}" "$@" </dev/null
}

# Sets box_check_error and fails when bubblewrap cannot start a box here.
box_check() {
  ((sandbox)) || return 0
  local probe="$scratch/probe"
  mkdir -p "$probe/sub" "$probe/build" "$scratch/src"
  ((EUID == 0)) && chown "$(box_uid 0)" "$probe/build"
  box_check_error=$(box 0 30 "$probe/sub" "$probe/build" sh -c 'echo ok > /build/ok' 2>&1)
  local status=$?
  [[ $status == 0 && -f $probe/build/ok ]] || { box_check_error+=" (exit $status)"; return 1; }
  rm -rf -- "$probe"
}

# Copies the kit's folder into the scratch, readable by the boxes. Not the
# demonstration's expected transcript: the judge compares with it outside the boxes,
# and no submission can read it. The files keep their times: a template build copied from
# GRADE_TEMPLATE_CACHE is then newer than its sources, and no box builds the kit's own
# programs again.
stage_kit() {
  local src="$scratch/src"
  mkdir -p "$src" || return
  cp -R --preserve=timestamps -- "$kit" "$src/exercise" && chmod -R a+rX,go-w -- "$src"
}

# The kit's own code (its judge among it) is built once, in a build folder configured with
# this project's car at /submission; each submission starts from a copy of that folder,
# so that only what its own files change is built again. Without the box the paths differ
# for each submission, and each one is built from the start: the kit is only configured
# here, so that a kit that cannot be configured (no compiler) stops the grader before the
# first submission.
template_build() {
  local t="$scratch/template"
  mkdir -p "$t/sub" "$t/build" || return
  cp -R -- "$repo/automobile" "$repo/demo" "$t/sub/" && chmod -R a+rX -- "$t/sub" || return
  if ((!sandbox)); then
    box 0 "$build_timeout" "$t/sub" "$t/build" \
      cmake -S "$scratch/src/exercise" -B "$t/build" -DAUTOMOBILE_SOLUTION="$t/sub" \
        -DAUTOMOBILE_RULES="$rules" >"$t/log" 2>&1
    return
  fi
  ((EUID == 0)) && chown -R "$(box_uid 0)" -- "$t/build"
  {
    box 0 "$build_timeout" "$t/sub" "$t/build" \
      cmake -S /src/exercise -B /build -DAUTOMOBILE_SOLUTION=/submission \
        -DAUTOMOBILE_RULES="$rules" &&
    box 0 "$build_timeout" "$t/sub" "$t/build" cmake --build /build
  } >"$t/log" 2>&1
}
