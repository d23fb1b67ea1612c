# shellcheck shell=bash
# shellcheck disable=SC2154 # reads the variables and arrays exercise/grade sets before sourcing it
# The box a submission is built and run in, sourced by exercise/grade.
#
# Each box is bubblewrap with every namespace unshared (no network, its own processes),
# the system read-only, the kit read-only at /src, the submission read-only at
# /submission and its build folder at /build, the only place it can write besides its
# own /tmp. Inside, prlimit holds CPU time, memory, file size, open files and
# processes; outside, timeout holds the wall clock and kills the whole box. When the
# grader runs as root, each box also runs as a uid of its own, with no capabilities.

# Limits, one per box; each can be changed from the environment.
: "${GRADE_CPU_SECONDS:=120}"              # CPU time of one process
: "${GRADE_MEMORY_BYTES:=$((2 << 30))}"    # address space of one process
: "${GRADE_FILE_BYTES:=$((64 << 20))}"     # the largest file a box may write
: "${GRADE_PROCESSES:=128}"                # processes of one box at a time
: "${GRADE_OPEN_FILES:=256}"
: "${GRADE_LOG_BYTES:=$((1 << 20))}"       # output kept per phase, the rest cut
: "${GRADE_UID_BASE:=1900000000}"          # the boxes' uids when the grader is root

box_uid() {  # $1: the box's number; the uid it runs as (root only)
  echo $((GRADE_UID_BASE + $1))
}

# Runs COMMAND... in a box, with WALL seconds of wall clock: box ID WALL SUBMISSION BUILD
# COMMAND... (SUBMISSION and BUILD are folders of the scratch). Exit status 124 or 137
# when the wall clock ran out, else COMMAND's.
box() {
  local id=$1 wall=$2 sub=$3 build=$4
  shift 4
  # The box's /tmp: a folder beside its build folder, on disk rather than in memory, where
  # the grader can see afterwards what the submission wrote.
  local tmp="${build%/*}/tmp"
  mkdir -p -- "$tmp" && chmod 700 -- "$tmp"
  ((sandbox && EUID == 0)) && chown "$(box_uid "$id")" -- "$tmp"
  local limits=(prlimit --cpu="$GRADE_CPU_SECONDS" --as="$GRADE_MEMORY_BYTES"
    --fsize="$GRADE_FILE_BYTES" --nproc="$GRADE_PROCESSES" --nofile="$GRADE_OPEN_FILES"
    --core=0 --)
  if ((!sandbox)); then
    (cd -- "$build" && exec timeout -k 5 "$wall" "${limits[@]}" "$@") </dev/null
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
  # The limits are set inside the box, so that its processes are counted in its own user
  # namespace: a fork bomb uses up its own box's processes, not the others'.
  timeout -k 5 -s KILL "$wall" "${user[@]}" bwrap \
    --unshare-all --die-with-parent --new-session \
    "${system[@]}" --proc /proc --dev /dev --bind "$tmp" /tmp \
    --ro-bind "$scratch/src" /src --ro-bind "$sub" /submission --bind "$build" /build \
    --chdir /build --clearenv --setenv PATH /usr/local/bin:/usr/bin:/bin \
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
# and no submission can read it.
stage_kit() {
  local src="$scratch/src"
  mkdir -p "$src" || return
  cp -R -- "$kit" "$src/exercise" && chmod -R a+rX,go-w -- "$src"
}

# The kit's own code (its judge among it) is built once, in a build folder configured with
# this project's car at /submission; each submission starts from a copy of that folder,
# so that only what its own files change is built again. Without the box the paths differ
# for each submission, and each one is built from the start.
template_build() {
  local t="$scratch/template"
  mkdir -p "$t/sub" "$t/build" || return
  ((sandbox)) || return 0
  cp -R -- "$repo/automobile" "$repo/demo" "$t/sub/" && chmod -R a+rX -- "$t/sub" || return
  ((EUID == 0)) && chown -R "$(box_uid 0)" -- "$t/build"
  {
    box 0 "$build_timeout" "$t/sub" "$t/build" \
      cmake -S /src/exercise -B /build -DAUTOMOBILE_SOLUTION=/submission \
        -DAUTOMOBILE_RULES="$rules" &&
    box 0 "$build_timeout" "$t/sub" "$t/build" cmake --build /build
  } >"$t/log" 2>&1
}
