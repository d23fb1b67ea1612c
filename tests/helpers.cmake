# What the test scripts run with `cmake -P` share: running a command, comparing its
# output byte for byte, failing with what ran, and skipping.
# The including script sets CASE, the name its messages carry.
include("${CMAKE_CURRENT_LIST_DIR}/skip_marker.cmake")

# Runs execute_process with the given COMMANDs and options, and sets `status` to the
# exit status of each command (a list, for a pipeline). The command line is kept, in
# the shell's words, for the failure message.
macro(run)
  shell_line(command_line ${ARGN})
  execute_process(${ARGN} RESULTS_VARIABLE status)
endmacro()

# Sets `result` to execute_process's arguments written as a shell command line.
function(shell_line result)
  set(line)
  set(redirections INPUT_FILE "<" OUTPUT_FILE ">" ERROR_FILE "2>")
  foreach(word IN LISTS ARGN)
    list(FIND redirections "${word}" keyword)
    if(word STREQUAL "COMMAND")
      if(line)
        string(APPEND line " |")
      endif()
    elseif(keyword GREATER_EQUAL 0)
      math(EXPR keyword "${keyword} + 1")
      list(GET redirections ${keyword} word)
      string(APPEND line " ${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  string(STRIP "${line}" line)
  set(${result} "${line}" PARENT_SCOPE)
endfunction()

# Ends the script as failed: the case, `reason` and each further argument on lines of
# their own, then the last command that `run` ran.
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

# Ends the script as skipped: the test takes the marker as a skip.
# A macro, so that its return() ends the script.
macro(skip reason)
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

# Sets `result` to `line` in brackets, its carriage return, newline and tab written
# as \r, \n and \t, so that line ends and trailing spaces show.
function(shown line result)
  string(REPLACE "\r" "\\r" line "${line}")
  string(REPLACE "\n" "\\n" line "${line}")
  string(REPLACE "\t" "\\t" line "${line}")
  set(${result} "[${line}]" PARENT_SCOPE)
endfunction()

# Sets `line` to the first line of `text`, its line end included, and `rest` to what follows.
function(split_first_line text line rest)
  string(FIND "${text}" "\n" end)
  if(end EQUAL -1)
    set(${line} "${text}" PARENT_SCOPE)
    set(${rest} "" PARENT_SCOPE)
  else()
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" 0 ${end} first)
    string(SUBSTRING "${text}" ${end} -1 others)
    set(${line} "${first}" PARENT_SCOPE)
    set(${rest} "${others}" PARENT_SCOPE)
  endif()
endfunction()

# Fails unless the file `actual_file` holds exactly the bytes of `wanted`, showing the
# first line that differs; `what` names the output.
function(expect_bytes what wanted actual_file)
  file(READ "${actual_file}" actual_hex HEX)
  string(HEX "${wanted}" wanted_hex)
  if(actual_hex STREQUAL wanted_hex)
    return()
  endif()
  file(READ "${actual_file}" actual)
  set(number 1)
  while(TRUE)
    split_first_line("${wanted}" wanted_line wanted)
    split_first_line("${actual}" actual_line actual)
    if(NOT wanted_line STREQUAL actual_line OR wanted_line STREQUAL "")
      break()  # at the first difference, or at the end of the text (a NUL byte differs)
    endif()
    math(EXPR number "${number} + 1")
  endwhile()
  foreach(side IN ITEMS wanted actual)
    if(${side}_line STREQUAL "")
      set(${side}_line "(no more output)")
    else()
      shown("${${side}_line}" ${side}_line)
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
