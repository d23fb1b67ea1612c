# Runs the demonstration one way and checks, byte for byte, what it writes and how it exits.
# Usage:
#   cmake -DCASE=NAME -DEXPECTED=FILE -DLINE_END=LF|CRLF -DWORK_DIR=DIR
#         -P transcript_test.cmake -- [LAUNCHER...] PROGRAM
# LAUNCHER is what runs the program where it cannot run by itself (wine, for a Windows
# program on Linux). A case that this platform cannot make prints "skipped: " and why.
cmake_minimum_required(VERSION 3.20...3.25)

include("${CMAKE_CURRENT_LIST_DIR}/check_output.cmake")

words_after_separator(program)
if(NOT program OR NOT CASE OR NOT EXPECTED OR NOT WORK_DIR OR NOT LINE_END)
  message(FATAL_ERROR "usage: cmake -DCASE=NAME -DEXPECTED=FILE -DLINE_END=LF|CRLF -DWORK_DIR=DIR "
                      "-P transcript_test.cmake -- [LAUNCHER...] PROGRAM")
endif()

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
  expect_bytes("standard output" "${expected}" "${out}")
  expect_bytes("standard error" "" "${err}")
  expect_status("${status}" 0)
endfunction()

# Fails unless a run whose transcript was lost said so on one line and exited 1.
function(expect_write_error status)
  expect_status("${status}" 1)
  expect_bytes("standard error" "${expected_error}" "${err}")
endfunction()

# Runs the program with no input, its output in the file `out`, and sets `status`.
macro(run_to_file)
  execute_process(COMMAND ${program}
    INPUT_FILE "${no_input}" OUTPUT_FILE "${out}" ERROR_FILE "${err}" RESULT_VARIABLE status)
endmacro()

if(CASE STREQUAL "plain")
  run_to_file()
  expect_transcript("${status}")

elseif(CASE STREQUAL "arguments")
  # Written out here: an empty argument would not survive being passed on in a list.
  execute_process(COMMAND ${program} --help -v 42 "" "SetSerbatoio(46)" "a\tb\nc"
    INPUT_FILE "${no_input}" OUTPUT_FILE "${out}" ERROR_FILE "${err}" RESULT_VARIABLE status)
  expect_transcript("${status}")

elseif(CASE STREQUAL "empty-environment")
  # Every variable this script can see goes, so the program starts with none of them.
  # Windows needs SystemRoot to start any program, so it stays there.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E environment OUTPUT_VARIABLE environment)
  string(REGEX MATCHALL "(^|\n)[^=\n]+=" assignments "${environment}")
  foreach(assignment IN LISTS assignments)
    string(REGEX REPLACE "^\n?(.*)=$" "\\1" name "${assignment}")
    if(NOT (CMAKE_HOST_WIN32 AND name STREQUAL "SystemRoot"))
      unset(ENV{${name}})
    endif()
  endforeach()
  run_to_file()
  expect_transcript("${status}")

elseif(CASE STREQUAL "locale")
  # Numbers would be grouped ("1.200") if the program took up this locale.
  find_program(locale_tool locale)
  if(locale_tool)
    execute_process(COMMAND "${locale_tool}" -a OUTPUT_VARIABLE locales ERROR_QUIET)
    if(NOT locales MATCHES "(^|\n)it_IT\\.(utf8|UTF-8)(\n|$)")
      message("note: it_IT.UTF-8 is not installed here, so the locale cannot take effect")
    endif()
  endif()
  foreach(name IN ITEMS LC_ALL LANG LC_NUMERIC)
    set(ENV{${name}} it_IT.UTF-8)
  endforeach()
  run_to_file()
  expect_transcript("${status}")

elseif(CASE STREQUAL "standard-input")
  string(REPEAT "x" 4096 long_line)
  file(WRITE "${WORK_DIR}/input" "SetSerbatoio 46\nSaliMarcia\n${long_line}\n")
  execute_process(COMMAND ${program}
    INPUT_FILE "${WORK_DIR}/input" OUTPUT_FILE "${out}" ERROR_FILE "${err}"
    RESULT_VARIABLE status)
  expect_transcript("${status}")

elseif(CASE STREQUAL "pipe")
  # execute_process pipes one command into the next. Its OUTPUT_VARIABLE would fold
  # CRLF into LF, so cat copies what comes through the pipe into the file unchanged.
  find_program(cat cat)
  if(NOT cat)
    skip("no cat here to copy what comes through the pipe")
  endif()
  execute_process(COMMAND ${program} COMMAND "${cat}"
    INPUT_FILE "${no_input}" OUTPUT_FILE "${out}" ERROR_FILE "${err}" RESULTS_VARIABLE statuses)
  list(GET statuses 0 status)
  expect_transcript("${status}")

elseif(CASE STREQUAL "twice")
  run_to_file()
  expect_transcript("${status}")
  file(RENAME "${out}" "${WORK_DIR}/first")
  run_to_file()
  expect_transcript("${status}")
  file(READ "${WORK_DIR}/first" first HEX)
  file(READ "${out}" second HEX)
  if(NOT first STREQUAL second)
    fail("two runs differ")
  endif()

elseif(CASE STREQUAL "full-output")
  if(NOT EXISTS /dev/full)
    skip("this platform has no /dev/full, the full disk that this case writes to")
  endif()
  execute_process(COMMAND ${program}
    INPUT_FILE "${no_input}" OUTPUT_FILE /dev/full ERROR_FILE "${err}" RESULT_VARIABLE status)
  expect_write_error("${status}")

elseif(CASE STREQUAL "closed-output")
  # Only a POSIX shell can start a program with its standard output closed.
  find_program(shell sh)
  if(NOT shell)
    skip("no POSIX shell (sh) here to start the program with its standard output closed")
  endif()
  execute_process(COMMAND "${shell}" -c [[exec "$@" >&-]] sh ${program}
    INPUT_FILE "${no_input}" ERROR_FILE "${err}" RESULT_VARIABLE status)
  expect_write_error("${status}")

elseif(CASE STREQUAL "single-write")
  # Buffered writes: the whole transcript reaches the kernel in one write call.
  list(LENGTH program words)
  if(NOT words EQUAL 1)
    list(JOIN program " " command_line)
    skip("the program runs under a launcher (${command_line}), whose own writes strace would count")
  endif()
  find_program(strace strace)
  find_program(cat cat)
  if(NOT strace OR NOT cat)
    skip("strace or cat not found")
  endif()
  set(trace "${WORK_DIR}/trace")
  set(traced write,writev,pwrite64,pwritev,pwritev2)
  foreach(target IN ITEMS file pipe)
    set(pipe_to)
    if(target STREQUAL "pipe")
      set(pipe_to COMMAND "${cat}")
    endif()
    execute_process(COMMAND "${strace}" -qq -e trace=${traced} -o "${trace}" ${program} ${pipe_to}
      INPUT_FILE "${no_input}" OUTPUT_FILE "${out}" ERROR_FILE "${err}" RESULTS_VARIABLE statuses)
    list(GET statuses 0 status)
    expect_transcript("${status}")
    file(STRINGS "${trace}" writes REGEX "^(write|writev|pwrite64|pwritev2?)\\(1,")
    list(LENGTH writes count)
    if(NOT count EQUAL 1)
      file(READ "${trace}" all_calls)
      fail("${count} writes to standard output (${target}), expected 1" "${all_calls}")
    endif()
    message("ok (${target}): one write")
  endforeach()

else()
  fail("unknown case")
endif()

message("ok (${CASE})")
