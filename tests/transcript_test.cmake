# Runs the demonstration one way and checks, byte for byte, what it writes and how it exits.
#   cmake -DCASE=NAME -DPROGRAM=[LAUNCHER;...;]FILE -DEXPECTED=FILE -DLINE_END=LF|CRLF
#         -DWORK_DIR=DIR [-DLINKED_STATICALLY=ON] -P transcript_test.cmake
# LAUNCHER is what runs the program where it cannot run by itself (wine, for a Windows
# program on Linux). A case that this platform cannot make prints the skip marker and why.
cmake_minimum_required(VERSION 3.20...3.25)

include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")

foreach(variable IN ITEMS CASE PROGRAM EXPECTED LINE_END WORK_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "transcript_test.cmake needs -D${variable}=...")
  endif()
endforeach()

set(PROGRAM ${LAUNCHER} "${PROGRAM}")  # interim, until the launcher is its own variable here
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
list(LENGTH PROGRAM words)
if(words GREATER 1)
  list(JOIN PROGRAM " " launched)  # strace would count the launcher's writes too
endif()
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
  run(COMMAND ${PROGRAM} INPUT_FILE "${no_input}" OUTPUT_FILE "${out}" ERROR_FILE "${err}")
endmacro()

# Sets `result` to the words of `list` quoted for a POSIX shell.
function(shell_words list result)
  set(words)
  foreach(word IN LISTS list)
    string(REPLACE "'" "'\\''" word "${word}")
    string(APPEND words " '${word}'")
  endforeach()
  set(${result} "${words}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "plain")
  run_to_file()
  expect_transcript("${status}")

elseif(CASE STREQUAL "arguments")
  # Not through `run`: an empty argument would not survive being passed on in a list.
  list(JOIN PROGRAM " " command_line)
  string(APPEND command_line " --help -v 42 '' 'SetSerbatoio(46)' 'a<TAB>b<NEWLINE>c'")
  execute_process(COMMAND ${PROGRAM} --help -v 42 "" "SetSerbatoio(46)" "a\tb\nc"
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
    skip("it_IT.UTF-8 is not installed here, so the program cannot take it up")
  endif()
  foreach(name IN ITEMS LC_ALL LANG LC_NUMERIC)
    set(ENV{${name}} it_IT.UTF-8)
  endforeach()
  run_to_file()
  expect_transcript("${status}")

elseif(CASE STREQUAL "standard-input")
  string(REPEAT "x" 4096 long_line)
  file(WRITE "${WORK_DIR}/input" "SetSerbatoio 46\nSaliMarcia\n${long_line}\n")
  run(COMMAND ${PROGRAM} INPUT_FILE "${WORK_DIR}/input" OUTPUT_FILE "${out}" ERROR_FILE "${err}")
  expect_transcript("${status}")

elseif(CASE STREQUAL "pipe")
  # execute_process pipes one command into the next. Its OUTPUT_VARIABLE would fold
  # CRLF into LF, so cat copies what comes through the pipe into the file unchanged.
  find_program(cat cat)
  if(NOT cat)
    skip("no cat here to copy what comes through the pipe")
  endif()
  run(COMMAND ${PROGRAM} COMMAND "${cat}"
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
  run(COMMAND ${PROGRAM} INPUT_FILE "${no_input}" OUTPUT_FILE /dev/full ERROR_FILE "${err}")
  expect_write_error("${status}")

elseif(CASE STREQUAL "closed-output")
  # Only a POSIX shell can start a program with its standard output closed.
  find_program(shell sh)
  if(NOT shell)
    skip("no POSIX shell (sh) here to start the program with its standard output closed")
  endif()
  run(COMMAND "${shell}" -c [[exec "$@" >&-]] sh ${PROGRAM}
    INPUT_FILE "${no_input}" ERROR_FILE "${err}")
  expect_write_error("${status}")

elseif(CASE STREQUAL "single-write")
  # Buffered writes: on a file or a pipe the whole transcript reaches the kernel in one write.
  if(launched)
    skip("the program runs under a launcher (${launched}), whose own writes strace would count")
  endif()
  find_program(strace strace)
  find_program(cat cat)
  if(NOT strace OR NOT cat)
    skip("strace or cat not found")
  endif()
  # The calls that write, and the lines strace prints for those to standard output.
  set(write_calls write,writev,pwrite64,pwritev,pwritev2)
  set(write_to_stdout "^(write|writev|pwrite64|pwritev2?)\\(1,")
  set(trace "${WORK_DIR}/trace")
  foreach(target IN ITEMS file pipe)
    set(pipe_to)
    if(target STREQUAL "pipe")
      set(pipe_to COMMAND "${cat}")
    endif()
    run(COMMAND "${strace}" -qq -e trace=${write_calls} -o "${trace}" ${PROGRAM} ${pipe_to}
      INPUT_FILE "${no_input}" OUTPUT_FILE "${out}" ERROR_FILE "${err}")
    list(GET status 0 status)
    expect_transcript("${status}")
    file(STRINGS "${trace}" writes REGEX "${write_to_stdout}")
    list(LENGTH writes count)
    if(NOT count EQUAL 1)
      fail("${count} writes to standard output (${target}), expected 1" ${writes})
    endif()
    message("ok (${target}): one write")
  endforeach()

elseif(CASE STREQUAL "terminal-write-error")
  # On a terminal standard output is line-buffered, so the transcript leaves in one
  # write a line. Whichever of them fails, the program must say so and exit 1.
  if(launched)
    skip("the program runs under a launcher (${launched}), whose own writes strace would count")
  endif()
  find_program(strace strace)
  find_program(script script)  # util-linux: runs a command on a new pseudo-terminal
  if(NOT strace OR NOT script)
    skip("strace or script (util-linux) not found")
  endif()
  set(trace "${WORK_DIR}/trace")
  set(exit_file "${WORK_DIR}/exit-status")
  # Runs the command `words` on a terminal, its standard error in `err`, and sets
  # `status`. A macro, so that a skip ends the script.
  macro(run_on_terminal words)
    shell_words("${words}" command)
    shell_words("${err}" err_word)
    shell_words("${exit_file}" exit_word)
    file(REMOVE "${exit_file}")
    # Two lines, not one with a ";", which would split the argument as a CMake list.
    run(COMMAND "${script}" -q -e -c "${command} 2>${err_word}\necho $? >${exit_word}" /dev/null
      INPUT_FILE "${no_input}" OUTPUT_FILE "${WORK_DIR}/terminal"
      ERROR_FILE "${WORK_DIR}/script-errors")
    if(NOT EXISTS "${exit_file}")
      file(READ "${WORK_DIR}/script-errors" script_errors)
      skip("no terminal here (script exited ${status}): ${script_errors}")
    endif()
    file(STRINGS "${exit_file}" status)
  endmacro()

  # strace numbers the write calls of the process, those to other files (a sanitizer's
  # runtime makes some) included: find the numbers of those to standard output. With
  # -s 0 it shows none of their bytes, which could hold a ";" that splits a CMake list.
  run_on_terminal("${strace};-qq;-s;0;-e;trace=write;-o;${trace};${PROGRAM}")
  expect_bytes("standard error" "" "${err}")
  expect_status("${status}" 0)
  file(STRINGS "${trace}" calls REGEX "^write\\(")
  set(to_stdout)
  set(number 0)
  foreach(call IN LISTS calls)
    math(EXPR number "${number} + 1")
    if(call MATCHES "^write\\(1,")
      list(APPEND to_stdout ${number})
    endif()
  endforeach()
  list(LENGTH to_stdout count)
  if(count EQUAL 0)
    fail("no write to standard output on a terminal")
  endif()
  foreach(failing IN LISTS to_stdout)
    run_on_terminal("${strace};-qq;-o;/dev/null;-e;trace=write;\
-e;inject=write:error=EIO:when=${failing};${PROGRAM}")
    expect_write_error("${status}")
  endforeach()
  message("ok: each of the ${count} writes to a terminal, failed in turn, gives exit 1")

else()
  fail("unknown case")
endif()

message("ok (${CASE})")
