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
#   broken-pipe    standard output a pipe that head -n 1 ends: the write error and exit 1;
#   terminal       on a terminal (script(1)): the banner, a prompt before each line, a line
#                  end after a refusal that has none, and a bad line that does not change
#                  the exit status;
#   session        the session that each page of PAGES shows is what the program does
#                  on a terminal;
#   readme-transcript  the first page's session pasted whole on a terminal: its calls
#                  give the answers it shows, and a note says it is a transcript;
#   ctrl-c         on a terminal of tmux's, standard output and error files: the keys of
#                  SCRIPT.keys typed one line at a time (Ctrl-C among them), and the files
#                  EXPECTED.out and EXPECTED.err, as the terminal case has them;
#   script-ctrl-c  on a terminal of tmux's, standard input a pipe: Ctrl-C ends the
#                  program as it ends any other, with status 130;
#   line-editing   the same as ctrl-c, with standard error on the terminal too, in a build with
#                  libedit (LIBEDIT): the terminal's screen must be EXPECTED.screen, then,
#                  in a second session, EXPECTED.screen2 after the keys of SCRIPT.keys2
#                  (the history kept between them, in the home folder given to both).
#   paste-ctrl-c   on a terminal of tmux's, 4000 lines pasted and Ctrl-C (the program
#                  stopped meanwhile): the lines run
#                  and those its note counts dropped are all the lines;
#   history-two-sessions  two sessions at once in one HOME, lines typed in turn: the
#                  history keeps them all in order, and a third session recalls them;
#   history-killed the program killed (under strace) at the write of its history, and at
#                  the rename that replaces a file grown too long: the file whole;
#   history-corrupt a history file that is no history: moved aside, with a note.
# The tmux cases give the program a HOME of their own, where its history file is.
# A case that this platform cannot make prints the skip marker and why. Where the program
# wrote other than the expected files hold, the failure names the file and the command
# that rewrites it: this script with -DUPDATE=ON writes what the program wrote into
# EXPECTED.out, .err and .together (a missing file for nothing written) instead of
# comparing, for the cases that read them.
cmake_minimum_required(VERSION 3.20...3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../helpers.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/session.cmake")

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
update_command(update_command CASE PROGRAM LAUNCHER SCRIPTS SCRIPT EXPECTED ARGS STATUS
  LINE_END WORK_DIR)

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
  expect_bytes("${what}" "${wanted}" "${actual}" "${expected}" UPDATE "${update_command}"
    HINT "It rewrites the case's other expected files too.")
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

shell_word("${out}" out_word)
shell_word("${err}" err_word)

# The prompts shown so far: on the screen, the lines that begin with one; in `file`,
# where they follow one another, each of them.
function(count_prompts file result)
  set(prompts)
  if(file STREQUAL "")
    execute_process(COMMAND "${tmux}" -S "${socket}" capture-pane -p OUTPUT_VARIABLE screen)
    string(REGEX MATCHALL "(^|\n)>( |\n)" prompts "${screen}")
  elseif(EXISTS "${file}")  # once the shell has made it
    file(READ "${file}" text)
    string(REGEX MATCHALL "> " prompts "${text}")
  endif()
  list(LENGTH prompts count)
  set(${result} ${count} PARENT_SCOPE)
endfunction()

# Sets `ready` where the program has ended, or where `condition` holds: "prompts N
# FILE", N prompts shown (counted in FILE, or on the screen where it is empty);
# "holds TEXT FILE", FILE holds TEXT; "changed BEFORE", the screen is not BEFORE any more, and has stayed as it is (for
# which it keeps `same` and `last_screen` in its caller); "ended", nothing more.
function(check_ready condition argument file)
  set(ready ON PARENT_SCOPE)
  execute_process(COMMAND "${tmux}" -S "${socket}" display-message -p "#{pane_dead}"
    OUTPUT_VARIABLE dead OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(EXISTS "${exit_file}" OR dead STREQUAL "1")
    return()
  elseif(condition STREQUAL "prompts")
    count_prompts("${file}" count)
    if(count GREATER_EQUAL argument)
      return()
    endif()
  elseif(condition STREQUAL "holds" AND EXISTS "${file}")
    file(READ "${file}" text)
    string(FIND "${text}" "${argument}" found)
    if(NOT found EQUAL -1)
      return()
    endif()
  elseif(condition STREQUAL "changed")
    # ...and then the same for a few polls in a row, so that what the keys make the
    # program draw is all drawn.
    execute_process(COMMAND "${tmux}" -S "${socket}" capture-pane -p OUTPUT_VARIABLE screen)
    if(NOT screen STREQUAL argument AND screen STREQUAL last_screen)
      math(EXPR same "${same} + 1")
    else()
      set(same 0)
    endif()
    set(same ${same} PARENT_SCOPE)
    set(last_screen "${screen}" PARENT_SCOPE)
    if(same GREATER_EQUAL 4)
      return()
    endif()
  endif()
  set(ready OFF PARENT_SCOPE)
endfunction()

# Waits, up to a minute, for check_ready's `condition`, and fails with the screen where
# it does not come: a program that never answers would hold the test for ever.
function(wait_for what condition argument file)
  set(same 0)
  set(last_screen "")
  foreach(attempt RANGE 1200)
    check_ready("${condition}" "${argument}" "${file}")
    if(ready)
      return()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 0.05)
  endforeach()
  execute_process(COMMAND "${tmux}" -S "${socket}" capture-pane -p OUTPUT_VARIABLE screen)
  execute_process(COMMAND "${tmux}" -S "${socket}" kill-server)
  fail("waited a minute for ${what}; the screen:" "${screen}")
endfunction()

# Runs the program on a terminal of tmux's, with HOME the folder `home`, after the shell
# words `before` and with the redirections `redirections`, and types the keys of
# `keys_file` once the first prompt is shown (or, where `first_text` is set, once
# `prompt_file` holds it): each line is tmux's
# send-keys arguments (key names, or text; quoted as a shell quotes), sent once the
# program has answered the line before. A line that ends with Enter, C-c or C-d is
# answered by a new prompt (counted in `prompt_file`, or on the screen where it is "");
# any other, by a change on the screen. Sets `status` and `screen`, the screen at the
# end. A macro, so that its skip ends the script.
macro(run_in_tmux keys_file before redirections prompt_file)
  if(LAUNCHER)
    skip("the program runs under a launcher (${LAUNCHER}), which does not hand it a terminal")
  endif()
  find_tool(tmux PACKAGE tmux NAMES tmux)
  # A server of its own for each run, which no other test or user shares.
  string(RANDOM LENGTH 8 run_id)
  set(socket "${WORK_DIR}/tmux-${run_id}")
  set(exit_file "${WORK_DIR}/exit-status")
  file(REMOVE "${exit_file}")
  shell_word("${exit_file}" exit_word)
  shell_word("HOME=${home}" home_word)
  set(line "${before}env ${home_word}")
  foreach(word IN ITEMS ${PROGRAM})
    shell_word("${word}" word)
    string(APPEND line " ${word}")
  endforeach()
  # The pane stays when its shell ends, so that its screen can be read; no user's
  # configuration is read.
  file(WRITE "${WORK_DIR}/tmux.conf" "set-option -g remain-on-exit on\n")
  execute_process(COMMAND "${tmux}" -S "${socket}" -f "${WORK_DIR}/tmux.conf" new-session -d
    -x 100 -y 40 "${line} ${redirections}; echo $? >${exit_word}" RESULT_VARIABLE started
    ERROR_VARIABLE tmux_errors)
  if(NOT started EQUAL 0)
    skip("tmux cannot start a session here: ${tmux_errors}")
  endif()
  set(prompts 1)
  if(first_text)
    wait_for("${first_text} in ${prompt_file}" holds "${first_text}" "${prompt_file}")
  else()
    wait_for("the first prompt" prompts ${prompts} "${prompt_file}")
  endif()
  file(STRINGS "${keys_file}" steps)
  foreach(step IN LISTS steps)
    separate_arguments(keys UNIX_COMMAND "${step}")
    list(GET keys -1 last_key)
    execute_process(COMMAND "${tmux}" -S "${socket}" capture-pane -p OUTPUT_VARIABLE before)
    execute_process(COMMAND "${tmux}" -S "${socket}" send-keys ${keys})
    if(last_key MATCHES "^(Enter|C-c|C-d)$")
      math(EXPR prompts "${prompts} + 1")
      wait_for("an answer to ${step}" prompts ${prompts} "${prompt_file}")
    else()
      wait_for("the screen to show ${step}" changed "${before}" "")
    endif()
  endforeach()
  wait_for("the program to end" ended "" "")
  # From the first line that scrolled away: tmux's note that the pane is dead may have
  # pushed one off.
  execute_process(COMMAND "${tmux}" -S "${socket}" capture-pane -p -S - OUTPUT_VARIABLE screen)
  execute_process(COMMAND "${tmux}" -S "${socket}" kill-server)
  string(REGEX REPLACE "\nPane is dead [^\n]*" "" screen "${screen}")
  if(NOT EXISTS "${exit_file}")
    string(CONCAT reason "the program and its shell ended without an exit status: a signal "
      "ended them (Ctrl-C's SIGINT, where the program does not take it); the screen:")
    fail("${reason}" "${screen}")
  endif()
  string(REGEX REPLACE "\n+$" "\n" screen "${screen}")
  file(STRINGS "${exit_file}" status)
endmacro()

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
  foreach(word IN ITEMS esci exit quit "esci()" "esci;" "  quit  " "quit()" ".exit" ".quit")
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
  expect_bytes("standard output" "${documented}" "${out}"
    "${DOCS}, the text block after automobile-guida --help")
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

elseif(CASE STREQUAL "broken-pipe")
  # Standard output a pipe whose reader ends after one line: a failed write, exit 1 with
  # the message, not the end that SIGPIPE would make.
  find_program(head head)
  if(NOT head)
    skip("no head here to end the pipe early")
  endif()
  string(REPEAT "aiuto\n" 2000 input)  # far more than a pipe holds
  file(WRITE "${WORK_DIR}/input" "${input}")
  run(COMMAND ${program} INPUT_FILE "${WORK_DIR}/input" COMMAND "${head}" -n 1
    OUTPUT_FILE "${out}" ERROR_FILE "${err}")
  list(GET status 0 first_status)
  with_line_ends("automobile-guida: errore di scrittura sullo standard output\n" "${LINE_END}"
    wanted_err)
  expect_bytes("standard error" "${wanted_err}" "${err}")
  expect_status("${first_status}" 1)

elseif(CASE STREQUAL "terminal")
  # Standard input is the terminal, standard output and error are files: the terminal's
  # echo of the typed lines stays on the terminal, and the files hold what the program
  # wrote, in the order it wrote it.
  run_on_terminal(INPUT "${script_file}" COMMAND ${PROGRAM} REDIRECT ">${out_word} 2>${err_word}")
  expect_script()

elseif(CASE STREQUAL "session")
  # Each page's session, as a terminal shows it: the command, then the banner, and each
  # prompt followed by the line typed at it. Typed again on a terminal, the lines make
  # the program write the session without the command and the typed lines; standard
  # error goes to the same file, as on the terminal.
  string(REPLACE "|" ";" pages "${PAGES}")  # "|" between the pages, as ";" would split -D
  foreach(page IN LISTS pages)
    page_session("${page}" text)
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
    run_on_terminal(INPUT "${WORK_DIR}/typed" COMMAND ${PROGRAM} REDIRECT ">${out_word} 2>&1")
    expect_run("${shown}" "" 0)
    message("ok: ${page}'s session")
  endforeach()

elseif(CASE STREQUAL "readme-transcript")
  # The session of the first page of PAGES, copied whole (banner, prompts, answers) and
  # pasted on a terminal: the car gives the answers the page shows, as typed.
  string(REPLACE "|" ";" pages "${PAGES}")
  list(GET pages 0 page)
  page_session("${page}" text)
  file(WRITE "${WORK_DIR}/pasted" "${text}")
  set(answers "")
  split_first_line("${text}" "\n" banner text)
  while(NOT text STREQUAL "")
    split_first_line("${text}" "\n" line text)
    if(NOT line MATCHES "^>( |\n)" AND NOT line MATCHES "^riga [0-9]+: ")
      string(APPEND answers "${line}")
    endif()
  endwhile()
  run_on_terminal(INPUT "${WORK_DIR}/pasted" COMMAND ${PROGRAM} REDIRECT ">${out_word} 2>${err_word}")
  expect_bytes("standard output" "${answers}" "${out}" "${page}")
  file(READ "${err}" errors)
  if(NOT errors MATCHES "riga 1: una trascrizione della console")
    fail("no note that the lines are a transcript:" "${errors}")
  endif()
  expect_status("${status}" 0)
  message("ok: ${page}'s session, pasted whole, gives its answers")

elseif(CASE STREQUAL "ctrl-c")
  # Standard input is the terminal, standard output and error are files: Ctrl-C cancels
  # the line, twice tells how to end, and the car is the same after.
  set(home "${WORK_DIR}/home")
  file(MAKE_DIRECTORY "${home}")
  run_in_tmux("${SCRIPTS}/${SCRIPT}.keys" "" ">${out_word} 2>${err_word}" "${err}")
  expect_script()

elseif(CASE STREQUAL "script-ctrl-c")
  # Standard input a pipe, on a terminal: Ctrl-C ends the program as it ends any other,
  # killed by SIGINT, 128 + 2 in the shell. Its shell takes the signal and goes on.
  set(home "${WORK_DIR}/home")
  file(MAKE_DIRECTORY "${home}")
  file(WRITE "${WORK_DIR}/keys" "C-c\n")
  set(first_text "riga 1:")  # the program reads, after its error for Volare
  run_in_tmux("${WORK_DIR}/keys" "trap : INT\n{ echo 'Volare()'; sleep 30; } | "
    ">${out_word} 2>${err_word}" "${err}")
  with_line_ends("riga 1: chiamata sconosciuta Volare: scrivi aiuto per l'elenco delle chiamate\n"
    "${LINE_END}" wanted_err)
  expect_run("" "${wanted_err}" 130)

elseif(CASE STREQUAL "line-editing")
  if(NOT LIBEDIT)
    skip_without(libedit-dev "automobile-guida was built without libedit, which edits its lines")
  endif()
  set(home "${WORK_DIR}/home")
  file(MAKE_DIRECTORY "${home}")
  foreach(session IN ITEMS "" 2)
    run_in_tmux("${SCRIPTS}/${SCRIPT}.keys${session}" "" "" "")
    file(WRITE "${WORK_DIR}/screen${session}" "${screen}")
    expect_file("the screen" "${EXPECTED}.screen${session}" "${WORK_DIR}/screen${session}")
    expect_status("${status}" 0)
  endforeach()
  if(NOT EXISTS "${home}/.automobile_guida_history")
    fail("no history in ${home}/.automobile_guida_history")
  endif()
  message("ok: the history is kept in HOME")

elseif(CASE STREQUAL "paste-ctrl-c")
  # 4000 lines pasted, and Ctrl-C before they have all run: the lines that ran wrote one line each, and the
  # note counts the rest, which did not run. The shell
  # takes the Ctrl-C too, and goes on, so that it writes the program's exit status.
  if(LAUNCHER)
    skip("the program runs under a launcher (${LAUNCHER}), which does not hand it a terminal")
  endif()
  find_tool(tmux PACKAGE tmux NAMES tmux)
  set(total 4000)
  string(REPEAT "GetSerbatoio()\n" ${total} pasted)
  file(WRITE "${WORK_DIR}/pasted" "${pasted}")
  set(home "${WORK_DIR}/home")
  file(MAKE_DIRECTORY "${home}")
  shell_word("HOME=${home}" home_word)
  shell_word("${PROGRAM}" program_word)
  set(exit_file "${WORK_DIR}/exit-status")
  shell_word("${exit_file}" exit_word)
  set(socket "${WORK_DIR}/tmux")
  file(WRITE "${WORK_DIR}/tmux.conf" "set-option -g remain-on-exit on\n")
  # With the terminal's own editing only: under libedit, a Ctrl-C typed while the
  # program is stopped is not always a signal when it goes on, and the case would not
  # hold every run. The two readers drop and count what waits the same way.
  set(editings plain)
  foreach(editing IN LISTS editings)
    set(redirections ">${out_word} 2>${err_word}")
    if(editing STREQUAL "libedit")
      set(redirections ">${out_word}")
    endif()
    file(REMOVE "${exit_file}" "${err}")
    execute_process(COMMAND "${tmux}" -S "${socket}" -f "${WORK_DIR}/tmux.conf" new-session -d
      -x 100 -y 40 "trap : INT; env ${home_word} ${program_word} ${redirections}; echo $? >${exit_word}"
      RESULT_VARIABLE started ERROR_VARIABLE tmux_errors)
    if(NOT started EQUAL 0)
      skip("tmux cannot start a session here: ${tmux_errors}")
    endif()
    if(editing STREQUAL "plain")
      wait_for("the first prompt" prompts 1 "${err}")
    else()
      wait_for("the first prompt" prompts 1 "")
    endif()
    # The program stopped while the paste and the Ctrl-C reach the terminal, so that the
    # Ctrl-C comes with lines of the paste still waiting, however fast it runs them.
    execute_process(COMMAND "${tmux}" -S "${socket}" display-message -p "#{pane_pid}"
      OUTPUT_VARIABLE shell_pid OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND pgrep -P "${shell_pid}" OUTPUT_VARIABLE program_pid
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT program_pid MATCHES "^[0-9]+$")
      fail("(${editing}) no program found under the pane's shell (${shell_pid}): [${program_pid}]")
    endif()
    execute_process(COMMAND kill -STOP "${program_pid}")
    execute_process(COMMAND "${tmux}" -S "${socket}" load-buffer "${WORK_DIR}/pasted")
    execute_process(COMMAND "${tmux}" -S "${socket}" paste-buffer)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 0.2)
    execute_process(COMMAND "${tmux}" -S "${socket}" send-keys C-c)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 0.2)
    execute_process(COMMAND kill -CONT "${program_pid}")
    set(note_regex "Ctrl-C: annullat[ae] ([0-9]+) (riga|righe) incollat[ae], non eseguit[ae]")
    foreach(attempt RANGE 1200)
      if(editing STREQUAL "plain")
        file(READ "${err}" shown)
      else()
        # From the first line that scrolled away: lines run after the note push it off.
        execute_process(COMMAND "${tmux}" -S "${socket}" capture-pane -p -S - OUTPUT_VARIABLE shown)
      endif()
      # Or a Ctrl-C that came after the paste had run, at a prompt.
      if(shown MATCHES "${note_regex}" OR shown MATCHES "riga annullata|per finire scrivi")
        break()
      endif()
      execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 0.05)
    endforeach()
    execute_process(COMMAND "${tmux}" -S "${socket}" send-keys C-d)
    wait_for("the program to end" ended "" "")
    execute_process(COMMAND "${tmux}" -S "${socket}" kill-server)
    if(NOT shown MATCHES "${note_regex}")
      fail("(${editing}) Ctrl-C during the paste gave no count of the lines it dropped:" "${shown}")
    endif()
    set(dropped ${CMAKE_MATCH_1})
    file(STRINGS "${out}" ran)
    list(LENGTH ran ran)
    math(EXPR together "${ran} + ${dropped}")
    if(NOT together EQUAL total)
      fail("(${editing}) of ${total} lines pasted ${ran} ran and ${dropped} were counted dropped")
    endif()
    message("ok (${editing}): ${ran} lines ran, ${dropped} dropped and counted")
  endforeach()

elseif(CASE STREQUAL "history-two-sessions")
  # Two sessions at once, in one HOME, the lines typed in turn: the history file keeps
  # all four, in the order typed, and a third session recalls the last of them.
  if(NOT LIBEDIT)
    skip_without(libedit-dev "automobile-guida was built without libedit, which keeps its history")
  endif()
  if(LAUNCHER)
    skip("the program runs under a launcher (${LAUNCHER}), which does not hand it a terminal")
  endif()
  find_tool(tmux PACKAGE tmux NAMES tmux)
  set(home "${WORK_DIR}/home")
  file(MAKE_DIRECTORY "${home}")
  set(history "${home}/.automobile_guida_history")
  set(socket "${WORK_DIR}/tmux")
  file(WRITE "${WORK_DIR}/tmux.conf" "set-option -g remain-on-exit on\n")
  shell_word("HOME=${home}" home_word)
  shell_word("${PROGRAM}" program_word)
  foreach(session IN ITEMS b c)
    if(session STREQUAL "b")
      set(command new-session -d -s b)
    else()
      set(command new-session -d -s c)
    endif()
    execute_process(COMMAND "${tmux}" -S "${socket}" -f "${WORK_DIR}/tmux.conf" ${command}
      -x 100 -y 20 "env ${home_word} ${program_word}" RESULT_VARIABLE started
      ERROR_VARIABLE tmux_errors)
    if(NOT started EQUAL 0)
      skip("tmux cannot start a session here: ${tmux_errors}")
    endif()
  endforeach()
  set(typed "")
  foreach(line IN ITEMS b1 c1 b2 c2)
    string(SUBSTRING "${line}" 0 1 session)
    execute_process(COMMAND "${tmux}" -S "${socket}" send-keys -t ${session}
      "GetSerbatoio() // ${line}" Enter)
    string(APPEND typed "GetSerbatoio()\\040//\\040${line}\n")
    # Each line is in the file once its Enter has been read.
    wait_for("${line} in the history" holds "${typed}" "${history}")
  endforeach()
  foreach(session IN ITEMS b c)
    execute_process(COMMAND "${tmux}" -S "${socket}" send-keys -t ${session} C-d)
  endforeach()
  execute_process(COMMAND "${tmux}" -S "${socket}" kill-server)
  file(READ "${history}" kept)
  if(NOT kept STREQUAL "_HiStOrY_V2_\n${typed}")
    fail("the history of the two sessions is not the four lines in the order typed:" "${kept}")
  endif()
  file(WRITE "${WORK_DIR}/keys" "Up\nEnter\nC-d\n")
  run_in_tmux("${WORK_DIR}/keys" "" "" "")
  if(NOT screen MATCHES "> GetSerbatoio\\(\\) // c2\n0\n")
    fail("a third session's Up did not recall the last line of the two:" "${screen}")
  endif()
  message("ok: both sessions' lines kept, in order, and recalled")

elseif(CASE STREQUAL "history-killed")
  # The program killed as it writes its history (strace stops it at the write, and at
  # the rename that replaces a file grown too long): the file holds every line it held,
  # never fewer, nor none.
  if(NOT LIBEDIT)
    skip_without(libedit-dev "automobile-guida was built without libedit, which keeps its history")
  endif()
  find_tool(strace PACKAGE strace NAMES strace)
  set(home "${WORK_DIR}/home")
  file(MAKE_DIRECTORY "${home}")
  set(history "${home}/.automobile_guida_history")
  # Twice the lines the file keeps: the next line makes the program rewrite it.
  set(lines "")
  foreach(number RANGE 1 2000)
    string(APPEND lines "SetSerbatoio(${number})\n")
  endforeach()
  file(WRITE "${history}" "_HiStOrY_V2_\n${lines}")
  file(WRITE "${WORK_DIR}/keys" "GetSerbatoio() C-m\n")
  shell_word("${history}" history_word)
  foreach(call IN ITEMS write rename)
    # The writes to the history file alone; any rename, as strace's -P does not see the
    # name a rename gives, and the program renames nothing else here.
    set(only "-P ${history_word}")
    if(call STREQUAL "rename")
      set(call rename,renameat,renameat2)
      set(only "")
      string(APPEND lines "GetSerbatoio()\n")  # written by the run killed at the write
    endif()
    run_in_tmux("${WORK_DIR}/keys"
      "strace -qq -o /dev/null ${only} -e trace=${call} -e inject=${call}:signal=SIGKILL " "" "")
    expect_status("${status}" 137)
    file(READ "${history}" kept)
    if(NOT kept STREQUAL "_HiStOrY_V2_\n${lines}")
      string(LENGTH "${kept}" length)
      fail("killed at its ${call}, the program left a history of ${length} bytes, not the "
        "lines it held")
    endif()
    message("ok: killed at its ${call}, the history is whole")
  endforeach()

elseif(CASE STREQUAL "history-corrupt")
  # A history file that is no history: moved aside byte for byte, with a one-line note,
  # and a new one begun.
  if(NOT LIBEDIT)
    skip_without(libedit-dev "automobile-guida was built without libedit, which keeps its history")
  endif()
  set(home "${WORK_DIR}/home")
  file(MAKE_DIRECTORY "${home}")
  set(history "${home}/.automobile_guida_history")
  file(WRITE "${history}" "SaliMarcia()\nnot a history\n")
  file(WRITE "${WORK_DIR}/keys" "'GetSerbatoio()' Enter\nC-d\n")
  run_in_tmux("${WORK_DIR}/keys" "" "" "")
  string(CONCAT note "automobile-guida: la cronologia ${history} non si legge (non comincia con "
    "_HiStOrY_V2_): messa da parte in ${history}.corrotta, ne comincia una nuova")
  # The terminal wraps the long line, and a space that falls at the end of a row is not
  # kept: the note and the screen are compared without their spaces and line ends.
  string(REGEX REPLACE "[ \n]" "" unwrapped "${screen}")
  string(REGEX REPLACE "[ \n]" "" note "${note}automobile-guida")
  string(FIND "${unwrapped}" "${note}" found)
  if(found EQUAL -1)
    fail("no note of the file moved aside:" "${screen}")
  endif()
  file(READ "${history}.corrotta" aside)
  file(READ "${history}" kept)
  if(NOT aside STREQUAL "SaliMarcia()\nnot a history\n" OR
     NOT kept STREQUAL "_HiStOrY_V2_\nGetSerbatoio()\n")
    fail("the file moved aside holds [${aside}] and the new one [${kept}]")
  endif()
  expect_status("${status}" 0)
  message("ok: the file that was no history is kept aside, and a new one begun")

else()
  fail("unknown case")
endif()

message("ok (${CASE})")
