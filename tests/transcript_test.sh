#!/usr/bin/env bash
# Runs the demonstration one way and checks what it writes and how it exits.
# Usage: transcript_test.sh DEMO EXPECTED_TRANSCRIPT CASE
set -u

demo=$1
expected=$2
case=$3
write_error='automobile-demo: errore di scrittura sullo standard output'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/stdout
err=$work/stderr

fail() {
  printf 'FAIL (%s): %s\n' "$case" "$1"
  shift
  printf '%s\n' "$@"
  exit 1
}

# Checks that the run wrote the transcript, nothing on standard error, and exited 0.
expect_transcript() {
  local status=$1
  if ! cmp -s "$expected" "$out"; then
    fail 'standard output differs from the transcript (line ends shown as $)' \
      '--- expected' "$(cat -A "$expected")" '--- actual' "$(cat -A "$out")"
  fi
  [ ! -s "$err" ] || fail 'standard error is not empty' "$(cat -A "$err")"
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
}

# Checks that a run whose transcript was lost says so and exits 1.
expect_write_error() {
  local status=$1
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  [ "$(cat "$err")" = "$write_error" ] ||
    fail 'standard error differs' "--- expected" "$write_error" '--- actual' "$(cat -A "$err")"
}

case $case in
plain)
  "$demo" >"$out" 2>"$err" </dev/null
  expect_transcript $?
  ;;
arguments)
  "$demo" --help -v 42 '' 'SetSerbatoio(46)' "$(printf 'a\tb\nc')" >"$out" 2>"$err" </dev/null
  expect_transcript $?
  ;;
empty-environment)
  env -i "$demo" >"$out" 2>"$err" </dev/null
  expect_transcript $?
  ;;
locale)
  locale -a 2>/dev/null | grep -q -i -x 'it_IT.utf-\?8' ||
    echo "note: it_IT.UTF-8 is not installed here, so the locale cannot take effect"
  LC_ALL=it_IT.UTF-8 LANG=it_IT.UTF-8 LC_NUMERIC=it_IT.UTF-8 "$demo" >"$out" 2>"$err" </dev/null
  expect_transcript $?
  ;;
standard-input)
  printf 'SetSerbatoio 46\nSaliMarcia\n%s\n' "$(head -c 4096 /dev/zero | tr '\0' x)" |
    "$demo" >"$out" 2>"$err"
  expect_transcript $?
  ;;
pipe)
  "$demo" 2>"$err" </dev/null | cat >"$out"
  expect_transcript "${PIPESTATUS[0]}"
  ;;
twice)
  "$demo" >"$out" 2>"$err" </dev/null
  expect_transcript $?
  cp "$out" "$work/first"
  "$demo" >"$out" 2>"$err" </dev/null
  expect_transcript $?
  cmp -s "$work/first" "$out" || fail 'two runs differ'
  ;;
full-output)
  "$demo" >/dev/full 2>"$err" </dev/null
  expect_write_error $?
  ;;
closed-output)
  "$demo" >&- 2>"$err" </dev/null
  expect_write_error $?
  ;;
*)
  fail "unknown case"
  ;;
esac
echo "ok ($case)"
