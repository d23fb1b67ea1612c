# Runs the demonstration one way and checks, byte for byte, what it writes and how it exits.
#   cmake [-DTEST=NAME] -DCASE=NAME -DPROGRAM=FILE -DEXPECTED=FILE -DLINE_END=LF|CRLF
#         -DWORK_DIR=DIR [-DLAUNCHER=COMMAND] [-DLINKED_STATICALLY=ON] -P transcript_test.cmake
# LAUNCHER is what runs the program where it cannot run by itself (wine, for a Windows
# program on Linux). Every case wants the transcript EXPECTED on standard output, nothing
# on standard error and exit status 0, unless it says otherwise:
#   plain                 no input, its output to a file;
#   arguments             arguments of every kind, which it ignores;
#   empty-environment     no environment variables at all;
#   locale                an Italian locale in the environment, which it does not take up;
#   standard-input        input on standard input, which it does not read;
#   pipe                  its output to a pipe;
#   twice                 run twice, each run writing the whole transcript;
#   full-output           its output to a full disk: a one-line message and exit 1;
#   closed-output         its standard output closed: a one-line message and exit 1;
#   single-write          under strace: the transcript in one write, to a file and to a pipe;
#   terminal-write-error  under strace, on a terminal, each write failed in turn: a
#                         one-line message and exit 1.
# A case that this platform cannot make prints the skip marker and why.
cmake_minimum_required(VERSION 3.20...3.25)

include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")

require(CASE PROGRAM EXPECTED LINE_END WORK_DIR)

set(program ${LAUNCHER} "${PROGRAM}")
file(READ "${EXPECTED}" expected)
with_line_ends("${expected}" "${LINE_END}" expected)
with_line_ends("automobile-demo: errore di scrittura sullo standard output\n" "${LINE_END}"
  expected_error)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(out "${WORK_DIR}/stdout")
set(err "${WORK_DIR}/stderr")
set(no_input "${WORK_DIR}/no-input")
file(WRITE "${no_input}" "")

# Fails unless the run wrote the transcript into `out`, nothing on standard error, and exited 0.
function(expect_transcript status)
  expect_bytes("standard output" "${expected}" "${out}" "${EXPECTED}")
  expect_bytes("standard error" "" "${err}")
  expect_status("${status}" 0)
endfunction()

# Fails unless a run whose transcript was lost said so on one line and exited 1.
function(expect_write_error status)
  expect_status("${status}" 1)
  expect_bytes("standard error" "${expected_error}" "${err}")
endfunction()

# Runs the program with no input, its output in the file `out`, and sets `status` and
# `command_line`. Any arguments come first: run's ENV and its words.
macro(run_to_file)
  run(${ARGN} COMMAND ${program} INPUT_FILE "${no_input}" OUTPUT_FILE "${out}"
    ERROR_FILE "${err}")
endmacro()

# Sets `strace` to its path, or ends the script as skipped: under a launcher, whose own
# writes strace would count, or without strace. A macro, so that its skip ends the script.
macro(find_strace)
  if(LAUNCHER)
    skip("the program runs under a launcher (${LAUNCHER}), whose own writes strace would count")
  endif()
  find_tool(strace PACKAGE strace NAMES strace)
endmacro()

shell_word("${err}" err_word)

# Sets `result` to the numbers that strace gives, counting from 1, to the writes to
# standard output among all the write calls in the trace file `trace`: a sanitizer's
# runtime, for one, writes to other files.
function(stdout_write_numbers trace result)
  file(STRINGS "${trace}" calls REGEX "^write\\(")
  set(numbers)
  set(number 0)
  foreach(call IN LISTS calls)
    math(EXPR number "${number} + 1")
    if(call MATCHES "^write\\(1,")
      list(APPEND numbers ${number})
    endif()
  endforeach()
  set(${result} "${numbers}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "plain")
  run_to_file()
  expect_transcript("${status}")

elseif(CASE STREQUAL "arguments")
  run(COMMAND ${program} --help -v 42 "" "SetSerbatoio(46)" "a\tb\nc"
    INPUT_FILE "${no_input}" OUTPUT_FILE "${out}" ERROR_FILE "${err}")
  expect_transcript("${status}")

elseif(CASE STREQUAL "empty-environment")
  # Windows needs SystemRoot to start any program, so it stays there.
  set(kept)
  if(CMAKE_HOST_WIN32)
    set(kept "SystemRoot=$ENV{SystemRoot}")
  endif()
  run_to_file(ENV -i ${kept})
  expect_transcript("${status}")

elseif(CASE STREQUAL "locale")
  # Numbers would be grouped ("1.200") if the program took up this locale. A static
  # program cannot: it ignores the installed locales whatever its code does, so this
  # case bites only in the dynamically linked builds (debug, asan, coverage).
  if(LINKED_STATICALLY)
    skip("the program is linked statically, and so cannot take up an installed locale")
  endif()
  find_program(locale_tool locale)
  if(NOT locale_tool)
    skip("no locale(1) here to tell whether it_IT.UTF-8 is installed")
  endif()
  execute_process(COMMAND "${locale_tool}" -a OUTPUT_VARIABLE locales ERROR_QUIET)
  if(NOT locales MATCHES "(^|\n)it_IT\\.(utf8|UTF-8)(\n|$)")
    skip_without(locales "the it_IT.UTF-8 locale is not installed here, so the program cannot take it up")
  endif()
  run_to_file(ENV LC_ALL=it_IT.UTF-8 LANG=it_IT.UTF-8 LC_NUMERIC=it_IT.UTF-8)
  expect_transcript("${status}")

elseif(CASE STREQUAL "standard-input")
  string(REPEAT "x" 4096 long_line)
  file(WRITE "${WORK_DIR}/input" "SetSerbatoio 46\nSaliMarcia\n${long_line}\n")
  run(COMMAND ${program} INPUT_FILE "${WORK_DIR}/input" OUTPUT_FILE "${out}" ERROR_FILE "${err}")
  expect_transcript("${status}")

elseif(CASE STREQUAL "pipe")
  # execute_process pipes one command into the next. Its OUTPUT_VARIABLE would fold
  # CRLF into LF, so cat copies what comes through the pipe into the file unchanged.
  find_program(cat cat)
  if(NOT cat)
    skip("no cat here to copy what comes through the pipe")
  endif()
  run(COMMAND ${program} COMMAND "${cat}"
    INPUT_FILE "${no_input}" OUTPUT_FILE "${out}" ERROR_FILE "${err}")
  list(GET status 0 status)
  expect_transcript("${status}")

elseif(CASE STREQUAL "twice")
  # Nothing of one run is left for the next: each writes the whole transcript.
  foreach(time IN ITEMS 1 2)
    run_to_file()
    expect_transcript("${status}")
  endforeach()

elseif(CASE STREQUAL "full-output")
  if(NOT EXISTS /dev/full)
    skip("this platform has no /dev/full, the full disk that this case writes to")
  endif()
  run(COMMAND ${program} INPUT_FILE "${no_input}" OUTPUT_FILE /dev/full ERROR_FILE "${err}")
  expect_write_error("${status}")

elseif(CASE STREQUAL "closed-output")
  # Only a POSIX shell can start a program with its standard output closed.
  find_program(shell sh)
  if(NOT shell)
    skip("no POSIX shell (sh) here to start the program with its standard output closed")
  endif()
  run(COMMAND "${shell}" -c [[exec "$@" >&-]] sh ${program}
    INPUT_FILE "${no_input}" ERROR_FILE "${err}")
  expect_write_error("${status}")

elseif(CASE STREQUAL "single-write")
  # Buffered writes: on a file or a pipe the whole transcript reaches the kernel in one write.
  find_strace()
  find_program(cat cat)
  if(NOT cat)
    skip("no cat here to copy what comes through the pipe")
  endif()
  set(trace "${WORK_DIR}/trace")
  set(trace_writes "${strace}" -qq -e trace=write,writev,pwrite64,pwritev,pwritev2
    -o "${trace}")
  foreach(target IN ITEMS file pipe)
    set(pipe_to)
    if(target STREQUAL "pipe")
      set(pipe_to COMMAND "${cat}")
    endif()
    run(COMMAND ${trace_writes} ${program} ${pipe_to}
      INPUT_FILE "${no_input}" OUTPUT_FILE "${out}" ERROR_FILE "${err}")
    list(GET status 0 status)
    expect_transcript("${status}")
    file(STRINGS "${trace}" writes REGEX "^(write|writev|pwrite64|pwritev2?)\\(1,")
    list(LENGTH writes count)
    if(NOT count EQUAL 1)
      fail("${count} writes to standard output (${target}), expected 1" ${writes})
    endif()
    message("ok (${target}): one write")
  endforeach()

elseif(CASE STREQUAL "terminal-write-error")
  # On a terminal standard output is line-buffered, so the transcript leaves in one
  # write a line. Whichever of them fails, the program must say so and exit 1.
  find_strace()
  set(trace "${WORK_DIR}/trace")
  # With -s 0 strace shows none of the bytes written, which could hold a ";" that
  # splits a CMake list.
  run_on_terminal(INPUT "${no_input}" REDIRECT "2>${err_word}"
    COMMAND "${strace}" -qq -s 0 -e trace=write -o "${trace}" ${program})
  expect_bytes("standard error" "" "${err}")
  expect_status("${status}" 0)
  stdout_write_numbers("${trace}" to_stdout)
  list(LENGTH to_stdout count)
  if(count EQUAL 0)
    fail("no write to standard output on a terminal")
  endif()
  foreach(failing IN LISTS to_stdout)
    run_on_terminal(INPUT "${no_input}" REDIRECT "2>${err_word}"
      COMMAND "${strace}" -qq -o /dev/null -e trace=write
      -e inject=write:error=EIO:when=${failing} ${program})
    expect_write_error("${status}")
  endforeach()
  message("ok: each of the ${count} writes to a terminal, failed in turn, gives exit 1")

else()
  fail("unknown case")
endif()

message("ok (${CASE})")
