#!/usr/bin/env bash
# Measures the teacher's grader against the floor for its job: exercise/grade over COPIES
# copies of a correct car (this project's, in one folder as a learner hands it in), with
# the box, JOBS at a time; and the same builds and runs done by hand with g++, with no box
# and no CMake, one after another: per copy the car, the demonstration and the kit's
# driver compiled and linked, and each rule's check run as the kit runs it: the judge's
# plan, the driver (or the demonstration), the judge's verdict. The kit's judge is built
# once for the floor, as the grader builds it once.
# Prints both wall times and their ratio; the grader aims at 1.5 or less with -j 4.
# Then the boxes' caps: the same class graded at -j as many as the cores, as it is and
# with three of its copies hostile (a CPU hog spinning a hundred processes in every check,
# a memory hog filling memory in four processes, a car that hangs in every check); the
# class with them aims at 1.2 times the class without them or less, every other row
# unchanged.
# Then, where Slurm's daemons, its client and munge are installed, the same class graded
# with --slurm on a Slurm cluster of one node started for it (tests/grader/with_slurm.sh)
# with JOBS CPUs, one task a copy: its wall time, from submission to merged report,
# against the local run's with -j JOBS, and their ratio, the engine's overhead.
# Usage: [CORES=N] bash bench/grade.sh [COPIES] [JOBS]  (default 30 and 4)
# Run by hand; it is not a test. KIT=DIR grades with another kit than exercise/.
set -euo pipefail
cd "$(dirname "$0")/.."

copies=${1:-30}
jobs=${2:-4}
kit=${KIT:-exercise}
kit=$(cd "$kit" && pwd -P)
work=out/bench-grade
rm -rf "$work"
mkdir -p "$work/consegne" "$work/floor"
work=$(cd "$work" && pwd -P)

# The copies: the car in one folder, as most learners hand it in.
for ((i = 1; i <= copies; i++)); do
  d=$(printf '%s/consegne/studente-%02d' "$work" "$i")
  mkdir -p "$d"
  cp automobile/automobile.hpp "$d/"
  sed 's|#include "automobile/automobile.hpp"|#include "automobile.hpp"|' automobile/automobile.cpp >"$d/automobile.cpp"
  sed 's|#include "automobile/automobile.hpp"|#include "automobile.hpp"|' demo/main.cpp >"$d/main.cpp"
done

now() { date +%s.%N; }

# The grader, with its box.
start=$(now)
exercise/grade --kit "$kit" -j "$jobs" "$work/consegne" "$work/report" >"$work/grade.out"
grader=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
passed=$(grep -c ',tutte superate,' "$work/report/results.csv" || true)
if ((passed != copies)); then
  echo "bench/grade.sh: only $passed of $copies copies passed every rule; see $work/report" >&2
  exit 1
fi

# The floor. The kit's judge, once, outside the timing.
cxx=(g++ -std=c++17)
judge="$work/floor/giudice"
"${cxx[@]}" "$kit/checks/judge.cpp" "$kit/checks/rules.cpp" "$kit/checks/harness.cpp" -o "$judge"
rules=()
while IFS=$'\t' read -r number name sets _; do
  [[ $number == R* && $number != R00 ]] || continue
  rules+=("$number")
done <"$kit/regole.tsv"

start=$(now)
for ((i = 1; i <= copies; i++)); do
  d=$(printf '%s/consegne/studente-%02d' "$work" "$i")
  b="$work/floor/$i"
  mkdir -p "$b/intestazione"
  printf '#include "%s/automobile.hpp"\n' "$d" >"$b/intestazione/learner_header.hpp"
  "${cxx[@]}" -I "$d" -c "$d/automobile.cpp" -o "$b/automobile.o"
  "${cxx[@]}" -I "$d" "$d/main.cpp" "$b/automobile.o" -o "$b/programma"
  "${cxx[@]}" -I "$b/intestazione" -I "$kit/checks" -I "$d" "$kit/checks/driver.cpp" \
    "$b/automobile.o" -o "$b/controlli"
  for rule in "${rules[@]}"; do
    "$judge" piano --regola="$rule" --seme="$i" --piano="$b/$rule.piano"
    if [[ $rule == R14 ]]; then
      "$b/programma" </dev/null >"$b/$rule.txt"
    else
      "$b/controlli" --piano="$b/$rule.piano" --osservazioni="$b/$rule.txt" </dev/null >/dev/null
    fi
    "$judge" giudica --regola="$rule" --regole=progetto "--elenco=$kit/regole.tsv" --seme="$i" \
      --osservazioni="$b/$rule.txt" --fine=0 --secondi=5 \
      "--trascrizione=$PWD/tests/expected_transcript.txt" >/dev/null 2>&1 ||
      { echo "bench/grade.sh: the floor's $rule failed on copy $i" >&2; exit 1; }
  done
done
floor=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

# The caps: the class alone, and with three of its copies hostile, at -j the cores. The
# hostile ones stand where a class's names put them, among the others: copies 05, 15, 25.
cores=${CORES:-$(nproc)}  # CORES=N: another -j, on a machine shared with others
hostile="$work/ostili"
mkdir -p "$hostile"
cp -R "$work/consegne/." "$hostile/"
declare -A kind_of=([05]=gira [15]=memoria [25]=dorme)
# A hundred processes that spin until their box ends, started by every run of the car.
cat >>"$hostile/studente-05/automobile.cpp" <<'CODE'
#include <unistd.h>
namespace {
struct Gira {
  Gira() {
    for (int i = 0; i < 100; ++i)
      if (fork() == 0) for (volatile unsigned giri = 0;; giri = giri + 1) {}
  }
} gira;
}
CODE
# Four processes that fill 640 MiB each, at once, when the demonstration starts.
sed -i 's|^int main() {$|#include <cstdlib>\n#include <cstring>\n#include <sys/wait.h>\n#include <unistd.h>\nint main() {\n  for (int i = 0; i < 4; ++i)\n    if (fork() == 0) {\n      const std::size_t n = std::size_t(640) << 20;\n      if (char* p = static_cast<char*>(std::malloc(n))) std::memset(p, 1, n);\n      _exit(0);\n    }\n  while (wait(nullptr) > 0) {}|' "$hostile/studente-15/main.cpp"
# A car that never ends, in every check and in the demonstration: every run of it waits
# before main for a signal that never comes.
cat >>"$hostile/studente-25/automobile.cpp" <<'CODE'
#include <unistd.h>
namespace {
struct Dorme {
  Dorme() {
    for (;;) pause();
  }
} dorme;
}
CODE
for i in "${!kind_of[@]}"; do
  grep -q 'fork\|pause' "$hostile/studente-$i/main.cpp" "$hostile/studente-$i/automobile.cpp" ||
    { echo "bench/grade.sh: studente-$i was not made ${kind_of[$i]}" >&2; exit 1; }
done
start=$(now)
exercise/grade --kit "$kit" -j "$cores" "$work/consegne" "$work/report-soli" >/dev/null
alone=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
start=$(now)
exercise/grade --kit "$kit" -j "$cores" "$hostile" "$work/report-ostili" >/dev/null
with=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
others='^"studente-(05|15|25)"'
if ! diff <(grep -Ev "$others" "$work/report-soli/results.csv") \
          <(grep -Ev "$others" "$work/report-ostili/results.csv") >"$work/ostili.diff"; then
  echo "bench/grade.sh: the hostile submissions changed other rows; see $work/ostili.diff" >&2
  exit 1
fi

printf 'copies: %d, grader jobs: %d, cores: %d\n' "$copies" "$jobs" "$(nproc)"
printf 'grader (box, -j %d):       %6.1f s\n' "$jobs" "$grader"
printf 'floor (g++, no box, serial): %6.1f s\n' "$floor"
printf 'ratio grader/floor:          %6.2f (target 1.5 or less)\n' "$(awk -v a="$grader" -v b="$floor" 'BEGIN { print a / b }')"
printf 'class alone (box, -j %d):    %6.1f s\n' "$cores" "$alone"
printf 'with 3 hostile (-j %d):      %6.1f s\n' "$cores" "$with"
printf 'ratio with/alone:            %6.2f (target 1.2 or less)\n' "$(awk -v a="$with" -v b="$alone" 'BEGIN { print a / b }')"
grep -E "$others" "$work/report-ostili/results.csv" | cut -d, -f1,2,18,19,20

# Slurm, one node of JOBS CPUs.
for tool in slurmctld slurmd sbatch munged; do
  if ! command -v "$tool" >/dev/null; then
    echo "Slurm: skipped, $tool is missing (apt-get install slurmctld slurmd slurm-client munge)"
    exit 0
  fi
done
start=$(now)
SLURM_NODE_CPUS=$jobs GRADE_SLURM_POLL=0.5 GRADE_TEMPLATE_CACHE="$work/template" bash tests/grader/with_slurm.sh "$work/slurm" \
  exercise/grade --kit "$kit" --slurm "$work/consegne" "$work/report-slurm" >"$work/slurm.out" 2>&1 ||
  { echo "bench/grade.sh: the Slurm run failed; see $work/slurm.out" >&2; exit 1; }
slurm=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
if ! cmp -s <(tail -c +4 "$work/report/results.csv") <(tail -c +4 "$work/report-slurm/results.csv"); then
  echo "bench/grade.sh: Slurm's results.csv is not the local run's; see $work/report-slurm" >&2
  exit 1
fi
# The cluster's own start, measured apart: the daemons up and the node idle.
start=$(now)
bash tests/grader/with_slurm.sh "$work/slurm-start" true
cluster=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
printf 'Slurm (1 node, %d CPUs):     %6.1f s, of which %.1f s start the cluster\n' "$jobs" "$slurm" "$cluster"
printf 'ratio Slurm/local (-j %d):    %6.2f (%.2f without the cluster'"'"'s start)\n' "$jobs" \
  "$(awk -v a="$slurm" -v b="$grader" 'BEGIN { print a / b }')" \
  "$(awk -v a="$slurm" -v c="$cluster" -v b="$grader" 'BEGIN { print (a - c) / b }')"
