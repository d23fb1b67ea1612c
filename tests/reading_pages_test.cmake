# The reading pages' things to try (docs/reading-the-code.md, docs/leggere-il-codice.md):
#   cmake -DSOURCE_DIR=DIR -P reading_pages_test.cmake
# Each numbered point of each page ends with its thing to try ("Try it:", "Prova:"),
# which gives the narrow command that shows the change's effect (`ctest --test-dir build
# -R ...`, a rebuild `cmake --build build ...`, or the program run as `./build/...`), and
# names the tests that fail by name or by kind, never by a count it cannot know ("some
# twenty other tests"); both pages have the same points. docs.names then checks that
# every test name and pattern they cite exists.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")

set(pages docs/reading-the-code.md docs/leggere-il-codice.md)
set(try_docs/reading-the-code.md "Try it:")
set(try_docs/leggere-il-codice.md "Prova:")
set(narrow "`(ctest --test-dir build [^`]*-R |cmake --build build|[.]/build/)")
# A count of tests, said roughly: "some twenty other tests", "una ventina di altri test".
set(rough_count "(some|about|over|around|nearly) [a-z]+ (other )?tests|una (decina|ventina|trentina|quarantina)")

set(problems)
foreach(page IN LISTS pages)
  file(READ "${SOURCE_DIR}/${page}" text)
  string(REPLACE ";" "," text "${text}")  # a list of sections below, split at "### "
  string(REGEX REPLACE "\n### ([0-9]+)[.]" ";\\1." sections "${text}")
  list(POP_FRONT sections)  # the page's head, before point 1
  set(numbers)
  foreach(section IN LISTS sections)
    string(REGEX REPLACE "\n## .*" "" section "${section}")  # up to the next part
    string(REGEX MATCH "^[0-9]+" number "${section}")
    list(APPEND numbers ${number})
    string(FIND "${section}" "\n${try_${page}}" at)
    if(at EQUAL -1)
      list(APPEND problems "${page}, point ${number}: no thing to try (a paragraph \"${try_${page}} ...\")")
      continue()
    endif()
    string(SUBSTRING "${section}" ${at} -1 trial)
    string(REPLACE "\n" " " trial "${trial}")
    if(NOT trial MATCHES "${narrow}")
      list(APPEND problems "${page}, point ${number}: its thing to try gives no narrow command (`ctest --test-dir build -R NAME`, `cmake --build build`, or `./build/...`)")
    endif()
    string(TOLOWER "${trial}" lower)
    if(lower MATCHES "${rough_count}")
      list(APPEND problems "${page}, point ${number}: \"${CMAKE_MATCH_0}\": name the tests, or their kind, not a count")
    endif()
  endforeach()
  set(numbers_${page} "${numbers}")
  if(NOT numbers)
    list(APPEND problems "${page}: no numbered points (### 1. ...)")
  endif()
endforeach()
list(GET pages 0 first)
list(GET pages 1 second)
if(NOT numbers_${first} STREQUAL numbers_${second})
  list(APPEND problems "${first} has the points ${numbers_${first}}, ${second} ${numbers_${second}}")
endif()
if(problems)
  fail("the reading pages' things to try:" ${problems})
endif()
list(LENGTH numbers_${first} count)
message("ok: each of the ${count} points of both pages has its thing to try, with its narrow command")
