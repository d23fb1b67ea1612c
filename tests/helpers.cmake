# What the test scripts run with `cmake -P` share: running a command, comparing its
# output byte for byte, failing with what ran, and skipping. add_script_test passes each
# script TEST, its test's name, and CASE, the case it runs: the messages name both.
include("${CMAKE_CURRENT_LIST_DIR}/skip_marker.cmake")

# Ends the script as failed. Prints "FAIL TEST (case CASE): reason", each further
# argument on a line of its own, then "Command was: " and `command_line`, the last
# command that run() ran, which pastes into a POSIX shell; exits with status 1. The skip
# marker, should a detail hold it (a program's output), is shown in other words, so
# that the test is not taken as skipped.
function(fail reason)
  set(name "${TEST}")
  if(name STREQUAL "")
    get_filename_component(name "${CMAKE_SCRIPT_MODE_FILE}" NAME)
  endif()
  string(REPLACE "${AUTOMOBILE_SKIP_MARKER}" "(the skip marker) " reason "${reason}")
  message("FAIL ${name} (case ${CASE}): ${reason}")
  foreach(detail IN LISTS ARGN)
    string(REPLACE "${AUTOMOBILE_SKIP_MARKER}" "(the skip marker) " detail "${detail}")
    message("${detail}")
  endforeach()
  if(command_line)
    message("Command was: ${command_line}")
  endif()
  message(FATAL_ERROR "FAIL ${name} (case ${CASE})")
endfunction()

# Fails unless each variable named is set and not empty: the -D inputs a script needs.
function(require)
  foreach(variable IN LISTS ARGN)
    if("${${variable}}" STREQUAL "")
      fail("needs -D${variable}=...")
    endif()
  endforeach()
endfunction()

# Ends the script as skipped, printing the skip marker and why; the test takes the
# marker as a skip. The reason names what is missing (a tool, a platform's feature).
# A macro, whose return() ends the script only where it is called at file level, or from
# macros called at file level; in a function it would end the function only, so it
# refuses to run there.
macro(skip reason)
  if(CMAKE_CURRENT_FUNCTION)
    fail("skip() called in function ${CMAKE_CURRENT_FUNCTION}, which it cannot end the "
      "script from: call it at file level or from a macro")
  endif()
  message("${AUTOMOBILE_SKIP_MARKER}${reason}")
  return()
endmacro()

# Ends the script as skipped, as skip() does, for want of the optional Debian package
# `package`, which the reason names. The test must declare the package (add_script_test's
# PACKAGES, seen here as AUTOMOBILE_TEST_PACKAGES), or the script fails: the README's
# table of optional packages lists the tests that each one gates, from those declarations.
# Run by hand, with no declarations at all, it only skips. A macro, as skip() is.
macro(skip_without package reason)
  declared_package("${package}")
  skip("${reason} (the Debian package ${package})")
endmacro()

# Sets `variable` to the path of the first program of NAMES found, or ends the script as
# skipped, naming the program and the optional Debian package PACKAGE that has it:
#   find_tool(VARIABLE PACKAGE package NAMES name...)
# The test must declare the package, as for skip_without. A macro, as skip() is.
macro(find_tool variable)
  cmake_parse_arguments(find_tool "" "PACKAGE" "NAMES" ${ARGN})
  declared_package("${find_tool_PACKAGE}")
  find_program(${variable} NAMES ${find_tool_NAMES})
  if(NOT ${variable})
    list(JOIN find_tool_NAMES " or " find_tool_names)
    skip("${find_tool_names} not found (the Debian package ${find_tool_PACKAGE})")
  endif()
endmacro()

# Fails unless the test declares the optional package `package`, or was run by hand.
function(declared_package package)
  if(NOT DEFINED ENV{AUTOMOBILE_TEST_PACKAGES})
    return()
  endif()
  string(REPLACE "," ";" declared "$ENV{AUTOMOBILE_TEST_PACKAGES}")
  if(NOT package IN_LIST declared)
    string(CONCAT reason "the script needs the package ${package}, which its test does not "
      "declare: add PACKAGES ${package} to its add_script_test, and the test to the "
      "README's table of optional packages")
    fail("${reason}")
  endif()
endfunction()

# Copies the source tree, SOURCE_DIR, into the folder `tree`, emptied first, without the
# version control's folder, the build folders (build/, out/) and BUILD_DIR where given:
# a tree to run a reader's command in, or to plant a fault in.
function(copy_source_tree tree)
  require(SOURCE_DIR)
  file(REMOVE_RECURSE "${tree}")
  # The paths as regular expressions that match them exactly.
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source "${SOURCE_DIR}")
  # Build folders are left out whatever their name (build, build-clang, out,
  # cmake-build-debug): besides being large, a test's build may hold a FIFO, which a copy
  # would open and wait on for ever.
  set(left_out REGEX "^${source}/(build(-[^/]*)?|out|cmake-build-[^/]*|\\.git)$" EXCLUDE)
  if(BUILD_DIR)
    string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" build "${BUILD_DIR}")
    list(APPEND left_out REGEX "^${build}$" EXCLUDE)
  endif()
  file(COPY "${SOURCE_DIR}/" DESTINATION "${tree}" ${left_out})
endfunction()

# Plants a fault in the file `file` of the folder `tree`: every `text` is made
# `replacement`. Fails, naming the file, where it holds no `text`, since a plant that
# changes nothing would leave the test that it feeds passing for no reason.
function(plant tree file text replacement)
  file(READ "${tree}/${file}" content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    fail("the planted ${file} holds no '${text}' to replace")
  endif()
  string(REPLACE "${text}" "${replacement}" content "${content}")
  file(WRITE "${tree}/${file}" "${content}")
endfunction()

# Fails unless a check run on a planted fault caught it: `status`, its exit status, is
# not 0, and `output`, what it said, holds each text after it and none after NOT.
# `what` names the fault in the message.
#   expect_caught(what status output text... [NOT text...])
function(expect_caught what status output)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "NOT")
  if(status EQUAL 0)
    fail("${what}: the check passed" "${output}")
  endif()
  foreach(text IN LISTS arg_UNPARSED_ARGUMENTS)
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
      fail("${what}: the check failed without saying \"${text}\"" "${output}")
    endif()
  endforeach()
  foreach(text IN LISTS arg_NOT)
    string(FIND "${output}" "${text}" at)
    if(NOT at EQUAL -1)
      fail("${what}: the check said \"${text}\" too" "${output}")
    endif()
  endforeach()
endfunction()

# Runs execute_process with the given arguments: [ENV [-i] [NAME=VALUE...]], then
# COMMAND words... (one COMMAND for each command of a pipeline) and execute_process's
# other keywords but RESULT(S)_VARIABLE. Sets in the caller `status`, each command's exit
# status (a list, for a pipeline), the variables that OUTPUT_VARIABLE and ERROR_VARIABLE
# name, and `command_line`, the same command for a POSIX shell, which fail() shows.
# ENV changes the environment as env(1) does, for this command and the rest of the
# script: -i unsets every variable, NAME=VALUE sets one. Empty arguments are passed on;
# an argument that holds a ";" cannot be, as CMake splits it in two.
function(run)
  set(call)             # execute_process's arguments, each as a bracket argument
  set(line)             # the commands, for a shell
  set(env_words)
  set(run_outputs)      # the variables named by OUTPUT_VARIABLE and ERROR_VARIABLE
  set(commands 0)
  set(first_end -1)     # where the first command ends in `line`, once there is a second
  set(keyword ENV_OR_COMMAND)
  foreach(word IN LISTS ARGN)
    if(keyword STREQUAL "ENV_OR_COMMAND" AND word STREQUAL "ENV")
      set(keyword ENV)
      continue()
    elseif(keyword STREQUAL "ENV" AND NOT word STREQUAL "COMMAND")
      list(APPEND env_words "${word}")
      continue()
    endif()
    bracketed("${word}" argument)
    string(APPEND call " ${argument}")
    shell_word("${word}" shown)
    if(keyword MATCHES "^(INPUT|OUTPUT|ERROR)_FILE$|^WORKING_DIRECTORY$")
      set(${keyword} "${shown}")
      set(keyword)
    elseif(keyword MATCHES "^(OUTPUT|ERROR)_VARIABLE$")
      list(APPEND run_outputs "${word}")
      set(keyword)
    elseif(keyword MATCHES "^(TIMEOUT|ENCODING|COMMAND_ECHO|COMMAND_ERROR_IS_FATAL)$")
      set(keyword)  # not shown: a shell has no such thing
    elseif(word STREQUAL "OUTPUT_QUIET")
      set(OUTPUT_FILE /dev/null)
    elseif(word STREQUAL "ERROR_QUIET")
      set(ERROR_FILE /dev/null)
    elseif(word MATCHES "^(COMMAND|(INPUT|OUTPUT|ERROR)_FILE|WORKING_DIRECTORY|(OUTPUT|ERROR)_VARIABLE|TIMEOUT|ENCODING|COMMAND_ECHO|COMMAND_ERROR_IS_FATAL)$")
      set(keyword "${word}")
      if(word STREQUAL "COMMAND")
        math(EXPR commands "${commands} + 1")
        if(commands EQUAL 2)
          string(LENGTH "${line}" first_end)
        endif()
        if(commands GREATER 1)
          string(APPEND line " |")
        endif()
      endif()
    elseif(NOT word MATCHES "^((OUTPUT|ERROR)_STRIP_TRAILING_WHITESPACE|ECHO_(OUTPUT|ERROR)_VARIABLE)$")
      string(APPEND line " ${shown}")
    endif()
  endforeach()
  # The first command reads INPUT_FILE, the last writes OUTPUT_FILE, all write ERROR_FILE.
  if(INPUT_FILE AND commands GREATER 1)
    string(SUBSTRING "${line}" 0 ${first_end} first)
    string(SUBSTRING "${line}" ${first_end} -1 others)
    set(line "${first} <${INPUT_FILE}${others}")
  elseif(INPUT_FILE)
    string(APPEND line " <${INPUT_FILE}")
  endif()
  if(OUTPUT_FILE)
    string(APPEND line " >${OUTPUT_FILE}")
  endif()
  if(ERROR_FILE AND commands GREATER 1)
    set(line " {${line}; } 2>${ERROR_FILE}")
  elseif(ERROR_FILE)
    string(APPEND line " 2>${ERROR_FILE}")
  endif()
  if(env_words)
    set(shown_env "env")
    foreach(assignment IN LISTS env_words)
      if(assignment STREQUAL "-i")
        clear_environment()
      elseif(assignment MATCHES "^([^=]+)=(.*)$")
        set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
      else()
        fail("run(ENV ...) takes -i and NAME=VALUE, not '${assignment}'")
      endif()
      shell_word("${assignment}" assignment)
      string(APPEND shown_env " ${assignment}")
    endforeach()
    set(line " ${shown_env}${line}")  # shown on the first command, though it holds for all
  endif()
  if(WORKING_DIRECTORY)
    set(line " cd ${WORKING_DIRECTORY} &&${line}")
  endif()
  string(STRIP "${line}" line)

  cmake_language(EVAL CODE "execute_process(${call} RESULTS_VARIABLE status)")
  set(command_line "${line}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
  # The loop's variable is named so that no caller's variable is one of its names.
  foreach(run_output IN LISTS run_outputs)
    set(${run_output} "${${run_output}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Sets `result` to how many jobs a build that a script runs may use: the environment's
# CMAKE_BUILD_PARALLEL_LEVEL where it is set, else the processors this script may run on
# (nproc's count, which taskset and a container's limit lower), else the machine's. A
# build by a test then takes the cores given to the suite rather than one of them.
function(build_jobs result)
  if("$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" MATCHES "^[1-9][0-9]*$")
    set(${result} "$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND nproc OUTPUT_VARIABLE jobs OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE nproc_status ERROR_QUIET)
  if(NOT nproc_status STREQUAL "0" OR NOT jobs MATCHES "^[1-9][0-9]*$")
    cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  set(${result} "${jobs}" PARENT_SCOPE)
endfunction()

# Sets `result` to what the first group of `item` (a regular expression) captures on each
# line of `lines` (a list, a line each) in the wanted sections: a line that matches
# `heading` starts a section, ending the one before, and the section is wanted when that
# line also matches `wanted` (a header's "public:" part, a page's "## Tests").
function(section_items lines heading wanted item result)
  set(items)
  set(in_section OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "${heading}")
      set(in_section OFF)
      if(line MATCHES "${wanted}")
        set(in_section ON)
      endif()
    elseif(in_section AND line MATCHES "${item}")
      list(APPEND items "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${result} "${items}" PARENT_SCOPE)
endfunction()

# Unsets every environment variable that this script can see.
function(clear_environment)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E environment OUTPUT_VARIABLE environment)
  string(REGEX MATCHALL "(^|\n)[^=\n]+=" assignments "${environment}")
  foreach(assignment IN LISTS assignments)
    string(REGEX REPLACE "^\n?(.*)=$" "\\1" name "${assignment}")
    unset(ENV{${name}})
  endforeach()
endfunction()

# Sets `result` to `word` as a bracket argument, which CMake takes as it is.
function(bracketed word result)
  set(equals "")
  while("${word}]" MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${result} "[${equals}[${word}]${equals}]" PARENT_SCOPE)
endfunction()

# Sets `result` to `word` as a POSIX shell reads it back: as it is when that is safe,
# else in single quotes; a word with a tab, newline or carriage return as $'...', which
# bash, ksh and zsh read.
function(shell_word word result)
  if(word MATCHES "^[-A-Za-z0-9_@%+=:,./]+$")
    set(${result} "${word}" PARENT_SCOPE)
  elseif(word MATCHES "[\t\n\r]")
    string(REPLACE "\\" "\\\\" word "${word}")
    string(REPLACE "'" "\\'" word "${word}")
    string(REPLACE "\t" "\\t" word "${word}")
    string(REPLACE "\n" "\\n" word "${word}")
    string(REPLACE "\r" "\\r" word "${word}")
    set(${result} "$'${word}'" PARENT_SCOPE)
  else()
    string(REPLACE "'" "'\\''" word "${word}")
    set(${result} "'${word}'" PARENT_SCOPE)
  endif()
endfunction()

# Sets `result` to `text` with each LF line end made `line_end`: LF or CRLF, as a
# program's text-mode standard output writes them on its platform.
function(with_line_ends text line_end result)
  if(line_end STREQUAL "CRLF")
    string(REPLACE "\n" "\r\n" text "${text}")
  elseif(NOT line_end STREQUAL "LF")
    fail("LINE_END is LF or CRLF, not '${line_end}'")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Sets `line` to what `text` holds up to the first `line_end` (a newline, or "0a " in
# spaced hex pairs), that line end included, and `rest` to what follows; with no line
# end, `line` is the whole text. In spaced hex pairs (file(READ ... HEX), a space after
# each pair) a "0a " found is always a whole pair, since a pair's second digit is
# followed by a space.
function(split_first_line text line_end line rest)
  string(FIND "${text}" "${line_end}" end)
  if(end EQUAL -1)
    set(${line} "${text}" PARENT_SCOPE)
    set(${rest} "" PARENT_SCOPE)
  else()
    string(LENGTH "${line_end}" length)
    math(EXPR end "${end} + ${length}")
    string(SUBSTRING "${text}" 0 ${end} first)
    string(SUBSTRING "${text}" ${end} -1 others)
    set(${line} "${first}" PARENT_SCOPE)
    set(${rest} "${others}" PARENT_SCOPE)
  endif()
endfunction()

# Sets `result` to the spaced hex pairs `bytes` as text in brackets: a carriage return,
# newline and tab as \r, \n and \t, a backslash doubled, and a ";" (which would split
# the text as a CMake list) and bytes outside printable ASCII as \xNN, so that line ends
# and trailing spaces show.
function(shown_bytes bytes result)
  string(REPLACE " " ";" pairs "${bytes}")
  set(text)
  set(escapes 0d "\\r" 0a "\\n" 09 "\\t")
  foreach(pair IN LISTS pairs)
    list(FIND escapes "${pair}" escape)
    math(EXPR code "0x${pair}")
    if(escape GREATER_EQUAL 0)
      math(EXPR escape "${escape} + 1")
      list(GET escapes ${escape} character)
    elseif(pair STREQUAL "5c")
      set(character "\\\\")
    elseif(code GREATER_EQUAL 32 AND code LESS 127 AND NOT pair STREQUAL "3b")
      string(ASCII ${code} character)
    else()
      set(character "\\x${pair}")
    endif()
    string(APPEND text "${character}")
  endforeach()
  set(${result} "[${text}]" PARENT_SCOPE)
endfunction()

# Fails unless the file `actual_file` holds exactly the bytes of `wanted`, showing the
# first line that differs, both sides with their invisible bytes shown; `what` names the
# output. Compared as bytes, since file(READ) without HEX drops carriage returns.
#   expect_bytes(what wanted actual_file [wanted_file] [TEXT] [FIRST_LINE n]
#                [UPDATE command] [HINT line...])
# wanted_file  the file that `wanted` was read from, which the message names;
# TEXT         `actual_file` is the actual text itself, not a file;
# FIRST_LINE   the number of the first line (default 1), where the texts begin further on
#              in a file of their own;
# UPDATE       the command that rewrites wanted_file from what was got, for a golden
#              file: the message names the file to edit and shows the command;
# HINT         further lines for the message, after the difference.
function(expect_bytes what wanted actual_file)
  cmake_parse_arguments(PARSE_ARGV 3 arg "TEXT" "FIRST_LINE;UPDATE" "HINT")
  set(wanted_file "")
  if(arg_UNPARSED_ARGUMENTS)
    list(GET arg_UNPARSED_ARGUMENTS 0 wanted_file)
  endif()
  set(from "")
  if(NOT wanted_file STREQUAL "")
    set(from " (${wanted_file})")
  endif()
  if(arg_TEXT)
    string(HEX "${actual_file}" actual_hex)
  else()
    file(READ "${actual_file}" actual_hex HEX)
  endif()
  string(HEX "${wanted}" wanted_hex)
  if(actual_hex STREQUAL wanted_hex)
    return()
  endif()
  foreach(side IN ITEMS wanted actual)
    string(REGEX REPLACE "(..)" "\\1 " ${side}_hex "${${side}_hex}")
  endforeach()
  set(number 1)
  if(NOT "${arg_FIRST_LINE}" STREQUAL "")
    set(number "${arg_FIRST_LINE}")
  endif()
  while(TRUE)
    split_first_line("${wanted_hex}" "0a " wanted_line wanted_hex)
    split_first_line("${actual_hex}" "0a " actual_line actual_hex)
    if(NOT wanted_line STREQUAL actual_line OR wanted_line STREQUAL "")
      break()  # at the first difference, or at the end of the text
    endif()
    math(EXPR number "${number} + 1")
  endwhile()
  foreach(side IN ITEMS wanted actual)
    if(${side}_line STREQUAL "")
      set(${side}_line "(no more output)")
    else()
      string(STRIP "${${side}_line}" ${side}_line)
      shown_bytes("${${side}_line}" ${side}_line)
    endif()
  endforeach()
  set(update)
  if(NOT "${arg_UPDATE}" STREQUAL "")
    if(wanted_file STREQUAL "")
      fail("expect_bytes(${what}): UPDATE needs the wanted file, which it rewrites")
    endif()
    string(CONCAT update "The file to edit is ${wanted_file}, or, if the change is meant, "
      "this command rewrites it from what was got:")
    list(APPEND update "  ${arg_UPDATE}")
  endif()
  fail("${what} differs at line ${number}"
    "  expected${from}: ${wanted_line}" "  actual: ${actual_line}" ${update} ${arg_HINT})
endfunction()

# Sets `result` to the command that runs this script again, as it runs now, with
# -DUPDATE=ON: the -D inputs of the variables named (those set), and the packages that its
# test declares, so that find_tool accepts the same tools. For a golden file's failure.
function(update_command result)
  set(line "")
  if(DEFINED ENV{AUTOMOBILE_TEST_PACKAGES})
    shell_word("AUTOMOBILE_TEST_PACKAGES=$ENV{AUTOMOBILE_TEST_PACKAGES}" word)
    set(line "${word} ")
  endif()
  shell_word("${CMAKE_COMMAND}" word)
  string(APPEND line "${word}")
  foreach(variable IN LISTS ARGN)
    if(NOT "${${variable}}" STREQUAL "")
      shell_word("-D${variable}=${${variable}}" word)
      string(APPEND line " ${word}")
    endif()
  endforeach()
  shell_word("${CMAKE_SCRIPT_MODE_FILE}" word)
  set(${result} "${line} -DUPDATE=ON -P ${word}" PARENT_SCOPE)
endfunction()

# Runs a command on a new pseudo-terminal, which util-linux's script(1) makes, and sets
# `status`, its exit status, and `command_line`:
#   run_on_terminal(INPUT file COMMAND word... [REDIRECT redirection...])
# INPUT is what is typed at the terminal; the words are quoted for the shell, the
# redirections (">FILE 2>&1", made with shell_word) are the shell's as they stand, so
# that standard output or error can go to files while standard input is the terminal.
# What the terminal shows is left in WORK_DIR/terminal. Where the program runs under a
# launcher, without script (the Debian package bsdutils, which the test declares), or
# where no terminal can be had, it ends the script as skipped. A macro, as skip() is.
macro(run_on_terminal)
  cmake_parse_arguments(run_on_terminal "" "INPUT" "COMMAND;REDIRECT" ${ARGN})
  if(LAUNCHER)
    skip("the program runs under a launcher (${LAUNCHER}), which does not hand it a terminal")
  endif()
  if(NOT run_on_terminal_INPUT OR NOT run_on_terminal_COMMAND)
    fail("run_on_terminal() takes INPUT file COMMAND word...")
  endif()
  require(WORK_DIR)
  find_tool(run_on_terminal_script PACKAGE bsdutils NAMES script)
  set(run_on_terminal_line)
  foreach(run_on_terminal_word IN LISTS run_on_terminal_COMMAND)
    shell_word("${run_on_terminal_word}" run_on_terminal_word)
    string(APPEND run_on_terminal_line "${run_on_terminal_word} ")
  endforeach()
  list(JOIN run_on_terminal_REDIRECT " " run_on_terminal_redirect)
  set(run_on_terminal_exit "${WORK_DIR}/exit-status")
  shell_word("${run_on_terminal_exit}" run_on_terminal_exit_word)
  file(REMOVE "${run_on_terminal_exit}")
  # script runs one shell line; the exit status it writes says that the command ran.
  # The two commands are on two lines: a ";" would split the CMake argument in two.
  run(COMMAND "${run_on_terminal_script}" -q -e -c
    "${run_on_terminal_line}${run_on_terminal_redirect}\necho $? >${run_on_terminal_exit_word}"
    /dev/null INPUT_FILE "${run_on_terminal_INPUT}" OUTPUT_FILE "${WORK_DIR}/terminal"
    ERROR_FILE "${WORK_DIR}/script-errors")
  if(NOT EXISTS "${run_on_terminal_exit}")
    file(READ "${WORK_DIR}/script-errors" run_on_terminal_errors)
    skip("no terminal here (script exited ${status}): ${run_on_terminal_errors}")
  endif()
  file(STRINGS "${run_on_terminal_exit}" status)
endmacro()

# Fails unless `status`, a process's exit status, is `wanted`.
function(expect_status status wanted)
  if(NOT status STREQUAL wanted)
    fail("exit status ${status}, expected ${wanted}")
  endif()
endfunction()
