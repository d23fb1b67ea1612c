#!/usr/bin/env bash
# Measures what automobile-guida costs on scripts of 10^5, 10^6 and 10^7 lines: the
# wall time and the peak resident size of each run, the ratio of each to the step
# before (10 times the lines: about 10 for the time, about 1 for the memory, if the
# program holds one line at a time and runs in linear time), and the same for the
# floor, a plain std::getline loop that reads the same file and does nothing; then the
# page's start-up in headless Chromium and its time for 10^5 lines, against the native
# program's, and its time for 10^3 and 10^4 lines pasted into its input line, against
# the same lines run through its file input (with emscripten, node and chromium; left
# out, saying so, without). A paste that costs as much a line however long it is keeps
# the same ratio to the file at 10^3 and 10^4 lines.
# Usage: bash bench/guida.sh [RUNS]  (runs of each program on each script, default 3;
# the fastest is shown). Run by hand; it is not a test. Needs GNU time (/usr/bin/time).
set -euo pipefail
export LC_ALL=C  # a point in $EPOCHREALTIME and in awk's figures
cd "$(dirname "$0")/.."

runs=${1:-3}
work=out/bench-guida
mkdir -p "$work"
time_tool=/usr/bin/time
if ! "$time_tool" -f %M true >/dev/null 2>&1; then
  echo "GNU time is needed at $time_tool (Debian: apt-get install time)" >&2
  exit 1
fi

cmake -S . -B "$work/build" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build" --target automobile-guida >/dev/null
guida=$work/build/guida/automobile-guida
floor=$work/floor
"${CXX:-c++}" -std=c++17 -O2 bench/guida_floor.cpp -o "$floor"

# A block of ten lines that runs every call and two of the car's refusals, so the car's
# state cycles and the script can be as long as wanted.
block='SetSerbatoio(5)
SaliMarcia()
GetSerbatoio()
ScalaMarcia()
SetSerbatoio(-5)
# a comment
AvviaMotore();
SetSerbatoio(99)
MostraStato()
Automobile("Marca1", "giallo", 1200)'

# Prints "SECONDS KILOBYTES" for the fastest of `runs` runs of the program on the script:
# the wall time around GNU time's run (which reads the peak resident size), to the
# millisecond.
measure() {
  local program=$1 script=$2 best_time= best_memory=
  for ((run = 0; run < runs; ++run)); do
    local start=$EPOCHREALTIME kilobytes
    kilobytes=$("$time_tool" -f '%M' "$program" <"$script" 2>&1 >/dev/null | tail -n 1)
    local seconds
    seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    if [[ -z $best_time ]] || awk -v a="$seconds" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then
      best_time=$seconds
    fi
    if [[ -z $best_memory || $kilobytes -lt $best_memory ]]; then
      best_memory=$kilobytes
    fi
  done
  echo "$best_time $best_memory"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else printf "-" }'; }

columns='%-10s | %9s %7s %10s %7s | %9s %7s %10s %7s\n'
printf "$columns" lines "guida s" ratio "peak KiB" ratio "floor s" ratio "peak KiB" ratio
previous=()
for lines in 100000 1000000 10000000; do
  script=$work/script-$lines.guida
  if [[ ! -s $script ]]; then
    awk -v n=$((lines / 10)) -v block="$block" 'BEGIN { for (i = 0; i < n; ++i) print block }' \
      >"$script"
  fi
  # The program must run the whole script: no bad line, exit 0.
  "$guida" "$script" >/dev/null
  read -r guida_time guida_memory < <(measure "$guida" "$script")
  read -r floor_time floor_memory < <(measure "$floor" "$script")
  if [[ ${#previous[@]} -eq 0 ]]; then
    steps=(- - - -)
  else
    steps=("$(ratio "$guida_time" "${previous[0]}")" "$(ratio "$guida_memory" "${previous[1]}")"
           "$(ratio "$floor_time" "${previous[2]}")" "$(ratio "$floor_memory" "${previous[3]}")")
  fi
  printf "$columns" "$lines" "$guida_time" "${steps[0]}" "$guida_memory" "${steps[1]}" \
    "$floor_time" "${steps[2]}" "$floor_memory" "${steps[3]}"
  previous=("$guida_time" "$guida_memory" "$floor_time" "$floor_memory")
done
echo "ratio: each figure against the same figure for ten times fewer lines"
echo "guida against the floor, at 10^7 lines: time $(ratio "${previous[0]}" "${previous[2]}")x," \
  "memory $(ratio "${previous[1]}" "${previous[3]}")x"

# The page (the wasm preset's build, run in headless Chromium through
# tests/web/pagina.mjs): its start-up, from opening the file to the program ready, and
# its time for the 10^5-line script run through its file input, which also shows every
# line in its console, against the native program's on the same script. Left out, saying
# why, without emscripten, node or chromium.
chromium=$(command -v chromium || command -v chromium-browser || true)
if ! command -v em++ >/dev/null || ! command -v node >/dev/null || [[ -z $chromium ]]; then
  echo "the page: not measured, it needs emscripten, node and chromium (Debian: emscripten chromium)"
  exit 0
fi
cmake --preset wasm -B "$work/wasm" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/wasm" >/dev/null
page=$work/wasm/web/automobile-guida.html
script=$work/script-100000.guida
best_start='' best_run=''
for ((run = 0; run < runs; ++run)); do
  rm -rf "$work/profile"
  read -r start_ms run_ms < <(node tests/web/pagina.mjs "$chromium" "$work/profile" "$page" bench "$script")
  if [[ -z $best_start || $start_ms -lt $best_start ]]; then best_start=$start_ms; fi
  if [[ -z $best_run || $run_ms -lt $best_run ]]; then best_run=$run_ms; fi
done
read -r native_time _ < <(measure "$guida" "$script")
page_time=$(awk -v ms="$best_run" 'BEGIN { printf "%.3f", ms / 1000 }')
echo "the page in headless Chromium: start-up $best_start ms; 10^5 lines $page_time s," \
  "the native program $native_time s: $(ratio "$page_time" "$native_time")x"

# The same lines pasted into the page's input line, against the page's own file input:
# the best of `runs` of each, each pair on a new page.
printf '%-10s | %9s %9s %7s\n' lines "file ms" "paste ms" ratio
for lines in 1000 10000; do
  script=$work/script-$lines.guida
  if [[ ! -s $script ]]; then
    awk -v n=$((lines / 10)) -v block="$block" 'BEGIN { for (i = 0; i < n; ++i) print block }' \
      >"$script"
  fi
  best_file='' best_paste=''
  for ((run = 0; run < runs; ++run)); do
    # A new profile for each run, in a folder of its own: a browser that has not quite
    # ended may still be writing in the last one.
    profile=$(mktemp -d "$work/profile-paste.XXXXXX")
    read -r file_ms paste_ms < <(node tests/web/pagina.mjs "$chromium" "$profile" "$page" \
      bench-paste "$script")
    rm -rf "$profile" 2>/dev/null || true  # what is left of it is in out/, which git ignores
    if [[ -z $best_file || $file_ms -lt $best_file ]]; then best_file=$file_ms; fi
    if [[ -z $best_paste || $paste_ms -lt $best_paste ]]; then best_paste=$paste_ms; fi
  done
  printf '%-10s | %9s %9s %7s\n' "$lines" "$best_file" "$best_paste" "$(ratio "$best_paste" "$best_file")"
done
echo "ratio: the paste's time against the file's, for the same lines"
