#!/usr/bin/env bash
# Measures a maintainer's loop: the README's test command from a fresh clone, and again
# after a one-line change to the car, each against its floor, on CORES cores:
#   cold   the README's test command in a fresh clone
#   floor  a fresh clone's configure and build alone, with the same options and jobs
#   warm   the README's test command again, after one line of automobile/automobile.cpp
#          changed
#   floor  after the same change, the rebuild and the car's unit tests (-L unit) alone
# Prints the four wall times and the two ratios; a ratio near 1 says that the tests cost
# little beside the compiles they need.
# Usage: bash bench/loop.sh [CORES]  (default 4; the run is pinned to cores 0..CORES-1)
# Run by hand; it is not a test. It clones the committed HEAD, so commit what you measure.
set -euo pipefail
cd "$(dirname "$0")/.."

cores=${1:-4}
if ((cores < 1 || cores > $(nproc))); then
  echo "bench/loop.sh: CORES must be from 1 to $(nproc)" >&2
  exit 2
fi
pin=(taskset -c "0-$((cores - 1))")
work=out/bench-loop
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd -P)

# The README's test command, as the README writes it: the first line of the sh block
# under "## Run the tests".
readme_command=$(awk '/^## Run the tests/ { section = 1 }
  section && /^```sh/ { getline; print; exit }' README.md)
[ -n "$readme_command" ] || { echo "bench/loop.sh: no test command found in README.md" >&2; exit 1; }
# Its configure and build alone: the command up to its ctest.
build_command=${readme_command% && ctest *}
# Its build alone, as after a change.
rebuild_command=${build_command##* && }
# The one-line change: a statement that changes no behaviour, so that every test passes.
change() { sed -i '$a\static_assert(true, "a one-line change");' "$1/automobile/automobile.cpp"; }

now() { date +%s.%N; }
# Runs the shell command $2 in the clone $1, pinned, its output kept in $1.log; sets
# `took` to its wall time.
timed() {
  local start
  start=$(now)
  if ! (cd "$1" && "${pin[@]}" bash -c "$2") >>"$1.log" 2>&1; then
    echo "bench/loop.sh: failed in $1: $2 (see $1.log)" >&2
    exit 1
  fi
  took=$(awk -v a="$(now)" -v b="$start" 'BEGIN { printf "%.1f", a - b }')
}

git clone -q . "$work/suite"
git clone -q . "$work/floor"
commit=$(git -C "$work/suite" rev-parse --short HEAD)  # what is measured, whatever HEAD is later

timed "$work/suite" "$readme_command"
cold=$took
timed "$work/floor" "$build_command"
cold_floor=$took

change "$work/suite"
change "$work/floor"
timed "$work/suite" "$readme_command"
warm=$took
# The rebuild as the README builds, then the unit tests with as many at a time as it runs.
timed "$work/floor" "$rebuild_command && ctest --test-dir build -L unit --parallel 4 --no-tests=error"
warm_floor=$took

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf 'cores: %d (of %d), commit %s\n' "$cores" "$(nproc)" "$commit"
printf 'fresh clone:  README test command %7.1f s, configure and build alone %7.1f s, ratio %s\n' \
  "$cold" "$cold_floor" "$(ratio "$cold" "$cold_floor")"
printf 'after change: README test command %7.1f s, rebuild and unit tests   %7.1f s, ratio %s\n' \
  "$warm" "$warm_floor" "$(ratio "$warm" "$warm_floor")"
