# What the test scripts run with `cmake -P` share: the command line after "--",
# byte-for-byte comparison with visible line ends, failing and skipping.
# The including script sets CASE, the name its messages carry.

# Sets `result` to the words after "--" on the cmake command line.
function(words_after_separator result)
  set(words)
  set(after_separator FALSE)
  math(EXPR last "${CMAKE_ARGC} - 1")
  foreach(i RANGE ${last})
    if(after_separator)
      list(APPEND words "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
      set(after_separator TRUE)
    endif()
  endforeach()
  set(${result} "${words}" PARENT_SCOPE)
endfunction()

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

# Shows `text` with each carriage return as \r and each newline as \n, so that line
# ends and trailing spaces can be seen.
function(visible text result)
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\n" "\\n\n" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Ends the script as failed, with `reason` and then each further argument on lines of its own.
function(fail reason)
  message("FAIL (${CASE}): ${reason}")
  foreach(detail IN LISTS ARGN)
    message("${detail}")
  endforeach()
  message(FATAL_ERROR "FAIL (${CASE})")
endfunction()

# Ends the script as skipped: the test sets SKIP_REGULAR_EXPRESSION "skipped: ".
# A macro, so that its return() ends the script.
macro(skip reason)
  message("skipped: ${reason}")
  return()
endmacro()

# Fails unless the file `actual_file` holds exactly the bytes of `wanted`; `what` names it.
function(expect_bytes what wanted actual_file)
  file(READ "${actual_file}" actual_hex HEX)
  string(HEX "${wanted}" wanted_hex)
  if(NOT actual_hex STREQUAL wanted_hex)
    file(READ "${actual_file}" actual)
    visible("${wanted}" shown_wanted)
    visible("${actual}" shown_actual)
    fail("${what} differs (line ends shown as \\r and \\n)"
      "--- expected" "${shown_wanted}" "--- actual" "${shown_actual}")
  endif()
endfunction()

# Fails unless `status`, a process's exit status, is `wanted`.
function(expect_status status wanted)
  if(NOT status STREQUAL wanted)
    fail("exit status ${status}, expected ${wanted}")
  endif()
endfunction()
