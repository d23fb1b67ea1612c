#!/usr/bin/env bash
# Measures what one run of automobile-demo costs against the floor for its job: a
# static C program that writes the same transcript bytes with one fputs.
# Usage: bash bench/run.sh [PAIRS]  (timed pairs of runs, default 1000)
# Run by hand; it is not a test. Tools it cannot find are named, and their rows left out.
# That the transcript leaves in one write is a test of its own (transcript.single-write).
# Both programs run with an empty environment, from a folder of their own whose path
# has always the same length, under callgrind and under the timer alike: the start-up
# reads the environment and, under callgrind, the program's path, so the counts would
# otherwise follow the caller's shell and the checkout's path.
set -euo pipefail
export PATH  # bash's own default, when started with no environment (env -i), for cmake
cd "$(dirname "$0")/.."

pairs=${1:-1000}
warmup=20
work=out/bench
expected=tests/expected_transcript.txt
mkdir -p "$work"

missing=()
have() {
  command -v "$1" >/dev/null && return 0
  missing+=("$1")
  return 1
}

# The program as the README's plain build makes it: default options, optimized.
cmake -S . -B "$work/build" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build" --target automobile-demo spawn-timer >/dev/null
timer=$PWD/$work/build/bench/spawn-timer

# The floor writes the checked-in transcript, so both write exactly the same bytes.
{
  printf '#include <stdio.h>\n\nint main(void) {\n  fputs(\n'
  sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/^/      "/' -e 's/$/\\n"/' "$expected"
  printf '      , stdout);\n  return 0;\n}\n'
} >"$work/floor.c"
cc=${CC:-cc}
floor_link=static
if ! "$cc" -O2 -static "$work/floor.c" -o "$work/floor" 2>/dev/null; then
  floor_link=dynamic
  "$cc" -O2 "$work/floor.c" -o "$work/floor"
fi

# The two programs, by their names in the folder they run from.
expected=$PWD/$expected
run_dir=$(mktemp -d /tmp/automobile-bench.XXXXXX)
trap 'rm -rf "$run_dir"' EXIT
cp "$work/floor" "$work/build/demo/automobile-demo" "$run_dir"
cd "$run_dir"
floor=floor
demo=automobile-demo
# Runs a program with nothing in its environment.
bare() { env -i "$@"; }

for program in "./$floor" "./$demo"; do
  bare "$program" >stdout.txt
  cmp -s "$expected" stdout.txt || {
    echo "$program does not write the expected transcript" >&2
    exit 1
  }
done

rows=()
columns='%-28s %14s %16s %8s %12s'
row() { rows+=("$(printf "$columns" "$@")"); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
difference() { printf '%+d' "$(($2 - $1))"; }

# Instructions over the whole process, loader included: deterministic.
# valgrind is found on the caller's PATH, then run with the program's empty environment.
instructions() {
  bare "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >stdout.txt |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
if have valgrind; then
  valgrind=$(command -v valgrind)
  floor_instructions=$(instructions "./$floor")
  demo_instructions=$(instructions "./$demo")
  row "instructions (callgrind)" "$floor_instructions" "$demo_instructions" \
    "$(ratio "$demo_instructions" "$floor_instructions")" \
    "$(difference "$floor_instructions" "$demo_instructions")"
fi

# Wall time after warm-up runs, pair by pair in alternating order, each run spawned
# directly (no shell, an empty environment) with its standard output on a file.
"$timer" "$warmup" "./$floor" "./$demo" stdout.txt >/dev/null
"$timer" "$pairs" "./$floor" "./$demo" stdout.txt >times.txt
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
floor_us=$(awk '{ print $1 }' times.txt | median)
demo_us=$(awk '{ print $2 }' times.txt | median)
pair_ratio=$(awk '{ print $2 / $1 }' times.txt | median)
row "wall time, median (us)" "$(printf '%.0f' "$floor_us")" "$(printf '%.0f' "$demo_us")" \
  "$(printf '%.2f' "$pair_ratio")" \
  "$(printf '%+.0f' "$(awk -v a="$floor_us" -v b="$demo_us" 'BEGIN { print b - a }')")"

floor_size=$(stat -c %s "$floor")
demo_size=$(stat -c %s "$demo")
row "binary size (bytes)" "$floor_size" "$demo_size" "$(ratio "$demo_size" "$floor_size")" \
  "$(difference "$floor_size" "$demo_size")"

echo "automobile-demo against the floor ($floor_link C, one fputs), $pairs timed pairs"
printf "$columns\n" "" "floor" "automobile-demo" "ratio" "difference"
printf '%s\n' "${rows[@]}"
[ ${#missing[@]} -eq 0 ] || echo "not found, rows left out: ${missing[*]}"
