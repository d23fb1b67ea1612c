# What the test scripts run with `cmake -P` share: running a command, comparing its
# output byte for byte, failing with what ran, and skipping.
# The including script sets CASE, the name its messages carry.
include("${CMAKE_CURRENT_LIST_DIR}/skip_marker.cmake")

# Runs execute_process with the given arguments: [ENV [-i] [NAME=VALUE...]] then
# execute_process's own (COMMANDs, INPUT_FILE, OUTPUT_VARIABLE...), but no
# RESULT(S)_VARIABLE. ENV changes the environment as env(1) does, for this command and
# the rest of the script: -i unsets every variable, NAME=VALUE sets one. Sets in the
# caller `status`, each command's exit status (a list, for a pipeline), `command_line`,
# the same command written for a POSIX shell (what `fail` shows), and the variables
# named by OUTPUT_VARIABLE and ERROR_VARIABLE. Empty arguments are passed on; an
# argument holding a ";" cannot be, as CMake splits it into two.
function(run)
  set(call)         # the arguments of execute_process, each as a bracket argument
  set(commands)     # each command of the pipeline in the shell's words (no word holds a ";")
  set(environment)  # ENV's words
  set(in_environment OFF)
  set(outputs)      # the variables named by OUTPUT_VARIABLE and ERROR_VARIABLE
  set(keyword)      # the keyword whose value comes next
  foreach(name IN ITEMS INPUT_FILE OUTPUT_FILE ERROR_FILE WORKING_DIRECTORY)
    set(${name})
  endforeach()
  # The keywords that take a value, and those that take none and are not shown.
  set(valued INPUT_FILE OUTPUT_FILE ERROR_FILE WORKING_DIRECTORY OUTPUT_VARIABLE
    ERROR_VARIABLE TIMEOUT ENCODING COMMAND_ECHO COMMAND_ERROR_IS_FATAL)
  set(flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE
    ECHO_OUTPUT_VARIABLE ECHO_ERROR_VARIABLE)
  foreach(word IN LISTS ARGN)
    if(word STREQUAL "ENV" AND NOT call)
      set(in_environment ON)
      continue()
    endif()
    if(in_environment AND NOT word STREQUAL "COMMAND")
      list(APPEND environment "${word}")
      continue()
    endif()
    set(in_environment OFF)
    bracketed("${word}" argument)
    string(APPEND call " ${argument}")
    if(keyword)
      if(keyword MATCHES "^(OUTPUT|ERROR)_VARIABLE$")
        list(APPEND outputs "${word}")
      else()
        shell_word("${word}" ${keyword})
      endif()
      set(keyword)
    elseif(word STREQUAL "COMMAND")
      list(APPEND commands "")
    elseif(word IN_LIST valued)
      set(keyword "${word}")
    elseif(word STREQUAL "OUTPUT_QUIET")
      set(OUTPUT_FILE /dev/null)
    elseif(word STREQUAL "ERROR_QUIET")
      set(ERROR_FILE /dev/null)
    elseif(NOT word IN_LIST flags)
      shell_word("${word}" word)
      list(POP_BACK commands command)
      string(STRIP "${command} ${word}" command)
      list(APPEND commands "${command}")
    endif()
  endforeach()

  # The first command reads INPUT_FILE, the last writes OUTPUT_FILE, and all of them
  # write ERROR_FILE.
  if(INPUT_FILE)
    list(POP_FRONT commands command)
    list(PREPEND commands "${command} <${INPUT_FILE}")
  endif()
  if(OUTPUT_FILE)
    list(POP_BACK commands command)
    list(APPEND commands "${command} >${OUTPUT_FILE}")
  endif()
  if(environment)
    set(shown_environment env)
    foreach(assignment IN LISTS environment)
      if(assignment STREQUAL "-i")
        clear_environment()
      elseif(assignment MATCHES "^([^=]+)=(.*)$")
        set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
      else()
        message(FATAL_ERROR "run(ENV ...) takes -i and NAME=VALUE, not '${assignment}'")
      endif()
      shell_word("${assignment}" assignment)
      string(APPEND shown_environment " ${assignment}")
    endforeach()
    # Shown on the first command only, though it holds for all: none here needs more.
    list(POP_FRONT commands command)
    list(PREPEND commands "${shown_environment} ${command}")
  endif()
  list(LENGTH commands count)
  list(JOIN commands " | " line)
  if(ERROR_FILE AND count GREATER 1)
    set(line "{ ${line}; } 2>${ERROR_FILE}")
  elseif(ERROR_FILE)
    string(APPEND line " 2>${ERROR_FILE}")
  endif()
  if(WORKING_DIRECTORY)
    set(line "cd ${WORKING_DIRECTORY} && ${line}")
  endif()

  cmake_language(EVAL CODE "execute_process(${call} RESULTS_VARIABLE status)")
  set(command_line "${line}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
  foreach(output IN LISTS outputs)
    set(${output} "${${output}}" PARENT_SCOPE)
  endforeach()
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
  set(equals "=")
  while(word MATCHES "]${equals}]")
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

# Ends the script as failed: prints "FAIL (CASE): reason", each further argument on a
# line of its own, then "Command was: " and `command_line`. Reads CASE, which the
# including script sets, and `command_line` as the last `run` set it in the scopes that
# fail is called from.
function(fail reason)
  message("FAIL (${CASE}): ${reason}")
  foreach(detail IN LISTS ARGN)
    message("${detail}")
  endforeach()
  if(command_line)
    message("Command was: ${command_line}")
  endif()
  message(FATAL_ERROR "FAIL (${CASE})")
endfunction()

# Ends the script as skipped: the test takes the marker as a skip. A macro, whose
# return() ends the script only where it is called at file level, or from macros called
# at file level; in a function it would end the function only, so it refuses to run there.
macro(skip reason)
  if(CMAKE_CURRENT_FUNCTION)
    message(FATAL_ERROR "skip() in function ${CMAKE_CURRENT_FUNCTION}, which it cannot end "
      "the script from: call it at file level or from a macro")
  endif()
  message("${AUTOMOBILE_SKIP_MARKER}${reason}")
  return()
endmacro()

# Sets `result` to `text` with each LF line end made `line_end`: LF or CRLF, as a
# program's text-mode standard output writes them on its platform.
function(with_line_ends text line_end result)
  if(line_end STREQUAL "CRLF")
    string(REPLACE "\n" "\r\n" text "${text}")
  elseif(NOT line_end STREQUAL "LF")
    message(FATAL_ERROR "LINE_END is LF or CRLF, not '${line_end}'")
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
# first line that differs; `what` names the output. Compared as bytes, since file(READ)
# without HEX drops carriage returns.
function(expect_bytes what wanted actual_file)
  file(READ "${actual_file}" actual_hex HEX)
  string(HEX "${wanted}" wanted_hex)
  if(actual_hex STREQUAL wanted_hex)
    return()
  endif()
  foreach(side IN ITEMS wanted actual)
    string(REGEX REPLACE "(..)" "\\1 " ${side}_hex "${${side}_hex}")
  endforeach()
  set(number 1)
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
  fail("${what} differs at line ${number}"
    "  expected: ${wanted_line}" "  actual:   ${actual_line}")
endfunction()

# Fails unless `status`, a process's exit status, is `wanted`.
function(expect_status status wanted)
  if(NOT status STREQUAL wanted)
    fail("exit status ${status}, expected ${wanted}")
  endif()
endfunction()
