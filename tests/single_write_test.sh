#!/usr/bin/env bash
# Checks that the whole transcript reaches the kernel in one write, to a file and to a pipe.
# Usage: single_write_test.sh DEMO EXPECTED_TRANSCRIPT
# Exits 77, which CTest counts as skipped, where strace is absent.
set -u

demo=$1
expected=$2

command -v strace >/dev/null || {
  echo "strace not found: skipped"
  exit 77
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints how many write calls, of any kind, went to standard output.
writes_to_stdout() {
  grep -c -E '^(write|writev|pwrite64|pwritev2?)\(1,' "$work/trace"
}

check() {
  local target=$1 status=$2
  [ "$status" -eq 0 ] || { echo "FAIL ($target): strace or the program exited $status"; exit 1; }
  cmp -s "$expected" "$work/stdout" || { echo "FAIL ($target): the transcript differs"; exit 1; }
  local writes
  writes=$(writes_to_stdout)
  if [ "$writes" -ne 1 ]; then
    echo "FAIL ($target): $writes writes to standard output, expected 1"
    cat "$work/trace"
    exit 1
  fi
  echo "ok ($target): one write"
}

strace -qq -e trace=write,writev,pwrite64,pwritev,pwritev2 -o "$work/trace" \
  "$demo" >"$work/stdout" </dev/null
check file $?

strace -qq -e trace=write,writev,pwrite64,pwritev,pwritev2 -o "$work/trace" \
  "$demo" </dev/null | cat >"$work/stdout"
check pipe "${PIPESTATUS[0]}"
