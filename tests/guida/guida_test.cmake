# Runs automobile-guida one way and checks, byte for byte, what it writes on standard
# output and standard error, and how it exits.
#   cmake -DCASE=NAME -DPROGRAM=FILE -DSCRIPTS=DIR -DLINE_END=LF|CRLF -DWORK_DIR=DIR
#         [-DLAUNCHER=COMMAND] [-DSCRIPT=NAME] [-DARGS=LIST] [-DSTATUS=N]
#         [-DEXPECTED=NAME] [-DVERSION=X.Y.Z] [-DDOCS=FILE] [-DPAGES=FILE|FILE...]
#         -P guida_test.cmake
# SCRIPT names a script in SCRIPTS: SCRIPT.guida is what is typed, EXPECTED.out and
# EXPECTED.err (EXPECTED is SCRIPT unless given; a missing .err means nothing) what the
# program must write, STATUS (default 0) its exit status. ARGS come before the script's
# path, where the script is a FILE. The cases:
#   stdin          the script on standard input, from a file;
#   file           the script as the FILE argument;
#   pipe           the script through a pipe;
#   together       standard output and standard error into one file, which must hold
#                  EXPECTED.together: each error after the output of the lines before it;
#   ending-words   esci, exit, quit, esci(), esci; and quit among spaces: each ends the
#                  session at once;
#   long-line      a line of a megabyte: its error, and the lines around it run;
#   missing-file   a FILE that does not exist, and a folder: a one-line message and exit 1;
#   read-error     standard input that cannot be read: a one-line message and exit 1;
#   single-write   under strace: the script's output in one write, to a file and a pipe;
#   command-line   an unknown option and a second FILE: a one-line message and exit 2;
#   version        --version: the name and VERSION, then the licence;
#   help           --help is the block of DOCS that follows "automobile-guida --help",
#                  and aiuto's list is in it, as it stands;
#   full-output    standard output to a full disk: the write error and exit 1;
#   terminal       on a terminal (script(1)): the banner, a prompt before each line, a line
#                  end after a refusal that has none, and a bad line that does not change
#                  the exit status;
#   session        the session that each page of PAGES shows is what the program does
#                  on a terminal.
# A case that this platform cannot make prints the skip marker and why. Where the program
# wrote other than the expected files hold, the failure names the file and the command
# that rewrites it: this script with -DUPDATE=ON writes what the program wrote into
# EXPECTED.out, .err and .together (a missing file for nothing written) instead of
# comparing, for the cases that read them.
cmake_minimum_required(VERSION 3.20...3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../helpers.cmake")

require(CASE PROGRAM SCRIPTS LINE_END WORK_DIR)
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
if(NOT EXPECTED)
  set(EXPECTED "${SCRIPT}")
endif()

set(program ${LAUNCHER} "${PROGRAM}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(out "${WORK_DIR}/stdout")
set(err "${WORK_DIR}/stderr")
set(no_input "${WORK_DIR}/no-input")
file(WRITE "${no_input}" "")

# Sets `result` to the file SCRIPTS/`name`, or to "" where it is missing, with this
# platform's line ends.
function(expected_text name result)
  set(text "")
  if(EXISTS "${SCRIPTS}/${name}")
    file(READ "${SCRIPTS}/${name}" text)
  endif()
  with_line_ends("${text}" "${LINE_END}" text)
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# This case's command line, with -DUPDATE=ON, for a failure to show.
set(update_command "")
if(DEFINED ENV{AUTOMOBILE_TEST_PACKAGES})
  set(update_command "AUTOMOBILE_TEST_PACKAGES=$ENV{AUTOMOBILE_TEST_PACKAGES} ")
endif()
string(APPEND update_command "\"${CMAKE_COMMAND}\"")
foreach(variable IN ITEMS CASE PROGRAM LAUNCHER SCRIPTS SCRIPT EXPECTED ARGS STATUS LINE_END
    WORK_DIR)
  if(NOT "${${variable}}" STREQUAL "")
    shell_word("-D${variable}=${${variable}}" word)
    string(APPEND update_command " ${word}")
  endif()
endforeach()
shell_word("${CMAKE_CURRENT_LIST_FILE}" script_word)
string(APPEND update_command " -DUPDATE=ON -P ${script_word}")

# Fails unless the file `actual` holds what the expected file SCRIPTS/`name` holds (with
# this platform's line ends; a missing file is nothing), naming the file and the command
# that rewrites it; with UPDATE, writes `actual` into it instead.
function(expect_file what name actual)
  set(expected "${SCRIPTS}/${name}")
  if(UPDATE)
    file(READ "${actual}" text)
    if(LINE_END STREQUAL "CRLF")
      string(REPLACE "\r\n" "\n" text "${text}")
    endif()
    if(text STREQUAL "")
      file(REMOVE "${expected}")
    else()
      file(WRITE "${expected}" "${text}")
    endif()
    message("updated: ${expected}")
    return()
  endif()
  expected_text("${name}" wanted)
  file(READ "${actual}" actual_hex HEX)
  string(HEX "${wanted}" wanted_hex)
  if(NOT actual_hex STREQUAL wanted_hex)
    message("${expected} is what the program must write; if the change is meant, this "
      "rewrites it (and the case's other files) from what the program writes:\n  ${update_command}")
  endif()
  expect_bytes("${what}" "${wanted}" "${actual}" "${expected}")
endfunction()

# Fails unless the last run wrote `wanted_out` and `wanted_err` and exited `wanted_status`.
function(expect_run wanted_out wanted_err wanted_status)
  expect_bytes("standard output" "${wanted_out}" "${out}")
  expect_bytes("standard error" "${wanted_err}" "${err}")
  list(GET status 0 first_status)
  expect_status("${first_status}" "${wanted_status}")
endfunction()

# Fails unless the last run wrote EXPECTED.out and EXPECTED.err and exited STATUS.
macro(expect_script)
  expect_file("standard output" "${EXPECTED}.out" "${out}")
  expect_file("standard error" "${EXPECTED}.err" "${err}")
  list(GET status 0 first_status)
  expect_status("${first_status}" "${STATUS}")
endmacro()

# Runs the program on a new terminal (util-linux's script(1)) that `input` is typed
# into, with the shell redirections `redirections` (which the caller makes of out_word
# and err_word), and sets `status`; where no terminal can be had, it ends the script as
# skipped. A macro, so that its skip ends the script.
macro(run_on_terminal input redirections)
  if(LAUNCHER)
    skip("the program runs under a launcher (${LAUNCHER}), which does not hand it a terminal")
  endif()
  find_tool(script PACKAGE bsdutils NAMES script)
  set(exit_file "${WORK_DIR}/exit-status")
  file(REMOVE "${exit_file}")
  set(line)
  foreach(word IN ITEMS ${PROGRAM})
    shell_word("${word}" word)
    string(APPEND line "${word} ")
  endforeach()
  shell_word("${exit_file}" exit_word)
  # The two commands are on two lines: a ";" would split the CMake argument in two.
  run(COMMAND "${script}" -q -e -c "${line}${redirections}\necho $? >${exit_word}"
    /dev/null INPUT_FILE "${input}" OUTPUT_FILE "${WORK_DIR}/terminal"
    ERROR_FILE "${WORK_DIR}/script-errors")
  if(NOT EXISTS "${exit_file}")
    file(READ "${WORK_DIR}/script-errors" script_errors)
    skip("no terminal here (script exited ${status}): ${script_errors}")
  endif()
  file(STRINGS "${exit_file}" status)
endmacro()
shell_word("${out}" out_word)
shell_word("${err}" err_word)

set(script_file "${SCRIPTS}/${SCRIPT}.guida")

if(CASE STREQUAL "stdin")
  run(COMMAND ${program} ${ARGS} INPUT_FILE "${script_file}" OUTPUT_FILE "${out}"
    ERROR_FILE "${err}")
  expect_script()

elseif(CASE STREQUAL "file")
  run(COMMAND ${program} ${ARGS} "${script_file}" INPUT_FILE "${no_input}"
    OUTPUT_FILE "${out}" ERROR_FILE "${err}")
  expect_script()

elseif(CASE STREQUAL "pipe")
  find_program(cat cat)
  if(NOT cat)
    skip("no cat here to send the script through a pipe")
  endif()
  run(COMMAND "${cat}" "${script_file}" COMMAND ${program} ${ARGS}
    OUTPUT_FILE "${out}" ERROR_FILE "${err}")
  list(GET status 1 status)
  expect_script()

elseif(CASE STREQUAL "together")
  find_program(shell sh)
  if(NOT shell)
    skip("no POSIX shell (sh) here to send both outputs into one file")
  endif()
  run(COMMAND "${shell}" -c [[in=$1 out=$2 && shift 2 && exec "$@" <"$in" >"$out" 2>&1]] sh
    "${script_file}" "${out}" ${program}
    ${ARGS} ERROR_FILE "${err}")
  expect_file("standard output and error" "${EXPECTED}.together" "${out}")
  expect_bytes("the shell's own standard error" "" "${err}")
  expect_status("${status}" "${STATUS}")

elseif(CASE STREQUAL "ending-words")
  # Each word ends the session: the call after it does not run.
  foreach(word IN ITEMS esci exit quit "esci()" "esci;" "  quit  ")
    file(WRITE "${WORK_DIR}/input" "SetSerbatoio(5)\n${word}\nMostraStato()\n")
    run(COMMAND ${program} INPUT_FILE "${WORK_DIR}/input" OUTPUT_FILE "${out}"
      ERROR_FILE "${err}")
    with_line_ends("0\n" "${LINE_END}" wanted)
    expect_run("${wanted}" "" 0)
    message("ok: '${word}' ends the session")
  endforeach()

elseif(CASE STREQUAL "long-line")
  # The line is read to its end and dropped: the next line is a line of its own.
  string(REPEAT "SaliMarcia()" 87382 megabyte)  # 1048584 bytes
  file(WRITE "${WORK_DIR}/input" "SaliMarcia()\n${megabyte}\nGetSerbatoio()\nMostraStato()\n")
  run(COMMAND ${program} INPUT_FILE "${WORK_DIR}/input" OUTPUT_FILE "${out}"
    ERROR_FILE "${err}")
  with_line_ends("0\nAutomobile:  Marca1 1200 giallo\nserbatoio = 0 litri di carburante\nmarcia = 1\nMotore spento\n"
    "${LINE_END}" wanted_out)
  with_line_ends("riga 2: riga troppo lunga: più di 4096 byte\n" "${LINE_END}" wanted_err)
  expect_run("${wanted_out}" "${wanted_err}" 1)

elseif(CASE STREQUAL "missing-file")
  set(missing "${WORK_DIR}/nessuno.guida")
  run(COMMAND ${program} "${missing}" INPUT_FILE "${no_input}" OUTPUT_FILE "${out}"
    ERROR_FILE "${err}")
  with_line_ends("automobile-guida: ${missing} non si apre: il file non esiste\n"
    "${LINE_END}" wanted_err)
  expect_run("" "${wanted_err}" 1)
  # A folder, which some systems open as a file that reads as empty.
  run(COMMAND ${program} "${WORK_DIR}" INPUT_FILE "${no_input}" OUTPUT_FILE "${out}"
    ERROR_FILE "${err}")
  with_line_ends("automobile-guida: ${WORK_DIR} non si apre: è una cartella\n"
    "${LINE_END}" wanted_err)
  expect_run("" "${wanted_err}" 1)

elseif(CASE STREQUAL "read-error")
  # Standard input that cannot be read: a folder, which only a shell hands over as such.
  find_program(shell sh)
  if(NOT shell)
    skip("no POSIX shell (sh) here to give the program a folder as standard input")
  endif()
  run(COMMAND "${shell}" -c [[in=$1 && shift && exec "$@" <"$in"]] sh "${WORK_DIR}" ${program}
    OUTPUT_FILE "${out}" ERROR_FILE "${err}")
  with_line_ends("automobile-guida: errore di lettura alla riga 1\n" "${LINE_END}" wanted_err)
  expect_run("" "${wanted_err}" 1)

elseif(CASE STREQUAL "single-write")
  # A script's output leaves in one write, on a file and on a pipe: standard output is
  # neither flushed line by line nor before each line is read.
  if(LAUNCHER)
    skip("the program runs under a launcher (${LAUNCHER}), whose own writes strace would count")
  endif()
  find_tool(strace PACKAGE strace NAMES strace)
  find_program(cat cat)
  if(NOT cat)
    skip("no cat here to send the output through a pipe")
  endif()
  set(trace "${WORK_DIR}/trace")
  foreach(target IN ITEMS file pipe)
    set(pipe_to)
    if(target STREQUAL "pipe")
      set(pipe_to COMMAND "${cat}")
    endif()
    run(COMMAND "${strace}" -qq -e trace=write,writev -o "${trace}" ${program} ${pipe_to}
      INPUT_FILE "${script_file}" OUTPUT_FILE "${out}" ERROR_FILE "${err}")
    expect_script()
    file(STRINGS "${trace}" writes REGEX "^(write|writev)\\(1,")
    list(LENGTH writes count)
    if(NOT count EQUAL 1)
      fail("${count} writes to standard output (${target}), expected 1")
    endif()
    message("ok (${target}): one write")
  endforeach()

elseif(CASE STREQUAL "command-line")
  # The arguments of each run, separated by "|": a ";" would split the case in two.
  set(cases
    "--veloce" "automobile-guida: opzione sconosciuta --veloce (vedi automobile-guida --help)"
    "a.guida|b.guida" "automobile-guida: un solo FILE, non anche b.guida (vedi automobile-guida --help)")
  while(cases)
    list(POP_FRONT cases arguments message)
    string(REPLACE "|" ";" arguments "${arguments}")
    run(COMMAND ${program} ${arguments} INPUT_FILE "${no_input}" OUTPUT_FILE "${out}"
      ERROR_FILE "${err}")
    with_line_ends("${message}\n" "${LINE_END}" wanted_err)
    expect_run("" "${wanted_err}" 2)
  endwhile()

elseif(CASE STREQUAL "version")
  run(COMMAND ${program} --version INPUT_FILE "${no_input}" OUTPUT_FILE "${out}"
    ERROR_FILE "${err}")
  with_line_ends("automobile-guida ${VERSION}\nLicenza MIT: https://opensource.org/licenses/MIT\n"
    "${LINE_END}" wanted)
  expect_run("${wanted}" "" 0)

elseif(CASE STREQUAL "help")
  # The page shows the help as a text block right after the line that runs --help.
  file(READ "${DOCS}" page)
  string(FIND "${page}" "automobile-guida --help\n```\n\n```text\n" start)
  if(start EQUAL -1)
    fail("${DOCS} has no text block after a block that ends with automobile-guida --help")
  endif()
  string(SUBSTRING "${page}" ${start} -1 page)
  string(REGEX MATCH "```text\n(.*)" block "${page}")
  string(FIND "${CMAKE_MATCH_1}" "\n```\n" end)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${end} documented)
  with_line_ends("${documented}" "${LINE_END}" documented)
  run(COMMAND ${program} --help INPUT_FILE "${no_input}" OUTPUT_FILE "${out}"
    ERROR_FILE "${err}")
  expect_run("${documented}" "" 0)
  message("ok: --help is the page's block")

  file(WRITE "${WORK_DIR}/input" "aiuto\n")
  run(COMMAND ${program} INPUT_FILE "${WORK_DIR}/input" OUTPUT_FILE "${out}"
    ERROR_FILE "${err}")
  expect_bytes("standard error" "" "${err}")
  file(READ "${out}" aiuto HEX)
  string(HEX "${documented}" documented_hex)
  string(FIND "${documented_hex}" "${aiuto}" found)
  if(aiuto STREQUAL "" OR found EQUAL -1 OR NOT found MATCHES "^[0-9]*[02468]$")
    file(READ "${out}" aiuto)
    fail("aiuto's list is not in ${DOCS}'s help block, as it stands" "aiuto wrote:" "${aiuto}")
  endif()
  message("ok: aiuto's list is in it")

elseif(CASE STREQUAL "full-output")
  if(NOT EXISTS /dev/full)
    skip("this platform has no /dev/full, the full disk that this case writes to")
  endif()
  run(COMMAND ${program} INPUT_FILE "${script_file}" OUTPUT_FILE /dev/full ERROR_FILE "${err}")
  with_line_ends("automobile-guida: errore di scrittura sullo standard output\n" "${LINE_END}"
    wanted_err)
  expect_bytes("standard error" "${wanted_err}" "${err}")
  expect_status("${status}" 1)

elseif(CASE STREQUAL "terminal")
  # Standard input is the terminal, standard output and error are files: the terminal's
  # echo of the typed lines stays on the terminal, and the files hold what the program
  # wrote, in the order it wrote it.
  run_on_terminal("${script_file}" ">${out_word} 2>${err_word}")
  expect_script()

elseif(CASE STREQUAL "session")
  # Each page's session, as a terminal shows it: the command, then the banner, and each
  # prompt followed by the line typed at it. Typed again on a terminal, the lines make
  # the program write the session without the command and the typed lines; standard
  # error goes to the same file, as on the terminal.
  string(REPLACE "|" ";" pages "${PAGES}")  # "|" between the pages, as ";" would split -D
  foreach(page IN LISTS pages)
    file(READ "${page}" text)
    set(opening "```text\n$ ./build/guida/automobile-guida\n")
    string(FIND "${text}" "${opening}" start)
    if(start EQUAL -1)
      fail("${page} has no session: a text block that begins with $ ./build/guida/automobile-guida")
    endif()
    string(LENGTH "${opening}" length)
    math(EXPR start "${start} + ${length}")
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "\n```\n" end)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" 0 ${end} text)
    set(typed "")
    set(shown "")
    while(NOT text STREQUAL "")
      split_first_line("${text}" "\n" line text)
      if(line MATCHES "^> (.*)$")
        string(APPEND typed "${CMAKE_MATCH_1}")
        string(APPEND shown "> ")
      else()
        string(APPEND shown "${line}")
      endif()
    endwhile()
    file(WRITE "${WORK_DIR}/typed" "${typed}")
    file(WRITE "${err}" "")  # standard error goes to standard output's file
    run_on_terminal("${WORK_DIR}/typed" ">${out_word} 2>&1")
    expect_run("${shown}" "" 0)
    message("ok: ${page}'s session")
  endforeach()

else()
  fail("unknown case")
endif()

message("ok (${CASE})")
