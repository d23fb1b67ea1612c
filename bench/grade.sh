#!/usr/bin/env bash
# Measures the teacher's grader against the floor for its job: exercise/grade over COPIES
# copies of a correct car (this project's, in one folder as a learner hands it in), with
# the box, JOBS at a time; and the same builds and runs done by hand with g++, with no box
# and no CMake, one after another: per copy the car, the demonstration and the kit's
# checks compiled and linked, the demonstration run, and each rule's check run as the kit
# runs it. The kit's harness is built once for the floor, as the grader builds it once.
# Prints both wall times and their ratio; the grader aims at 1.5 or less with -j 4.
# Then the boxes' caps: the same class graded at -j as many as the cores, as it is and
# with three of its copies hostile (one spinning a hundred processes in every check, one
# filling memory in four processes, one filling its /build); the class with them aims at
# 1.2 times the class without them or less, every other row unchanged.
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

# The floor. The kit's harness, once, outside the timing.
cxx=(g++ -std=c++17)
gtest_libs=(-lgtest -pthread)
"${cxx[@]}" -c "$kit/checks/harness.cpp" -o "$work/floor/harness.o"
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
  "${cxx[@]}" -I "$b/intestazione" -I "$kit/checks" -I "$d" "$kit/checks/rules.cpp" \
    "$b/automobile.o" "$work/floor/harness.o" "${gtest_libs[@]}" -o "$b/controlli"
  "$b/programma" </dev/null >/dev/null
  for rule in "${rules[@]}"; do
    "$b/controlli" --gtest_filter="Regole.$rule" --regole=progetto "--elenco=$kit/regole.tsv" \
      "--programma=$b/programma" "--trascrizione=$PWD/tests/expected_transcript.txt" \
      </dev/null >/dev/null 2>&1 || { echo "bench/grade.sh: the floor's $rule failed on copy $i" >&2; exit 1; }
  done
done
floor=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')

# The caps: the class alone, and with three of its copies hostile, at -j the cores. The
# hostile ones stand where a class's names put them, among the others: copies 05, 15, 25.
cores=${CORES:-$(nproc)}  # CORES=N: another -j, on a machine shared with others
hostile="$work/ostili"
mkdir -p "$hostile"
cp -R "$work/consegne/." "$hostile/"
declare -A kind_of=([05]=gira [15]=memoria [25]=disco)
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
# Files of 8 MiB in /build until it is full, when the demonstration starts.
sed -i 's|^int main() {$|#include <cstdio>\n#include <string>\nint main() {\n  {\n    const std::string blocco(8 << 20, '"'"'x'"'"');\n    for (int n = 0;; ++n) {\n      std::FILE* f = std::fopen(("/build/disco-" + std::to_string(n)).c_str(), "wb");\n      if (f == nullptr) break;\n      const bool pieno = std::fwrite(blocco.data(), 1, blocco.size(), f) != blocco.size();\n      if (std::fclose(f) != 0 \|\| pieno) break;\n    }\n  }|' "$hostile/studente-25/main.cpp"
for i in "${!kind_of[@]}"; do
  grep -q 'fork\|disco-' "$hostile/studente-$i/main.cpp" "$hostile/studente-$i/automobile.cpp" ||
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
