# A page's session of automobile-guida, which guida_test.cmake types on a terminal and
# web_test.cmake types in the page: one reading of the page for both.

# Sets `result` to the session that the page `page` shows: the lines of its text block
# that begins with the command $ ./build/guida/automobile-guida, after that command, each
# with its line end. Fails where the page has no such block, or leaves it unclosed.
function(page_session page result)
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
  if(end EQUAL -1)
    fail("${page}'s session has no closing ``` line")
  endif()
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${text}" 0 ${end} text)
  set(${result} "${text}" PARENT_SCOPE)
endfunction()
