# Checks that the pages say what is so: the names they cite are the suite's, the paths
# they cite are the tree's, and the copies they hold equal their sources.
#   cmake -DCASE=NAME -DSOURCE_DIR=DIR -DBUILD_DIR=DIR [-DCONFIG=NAME] -DWORK_DIR=DIR
#         [-DOTHER_TESTS=FILE] [-DGOOGLETEST=OFF] -P docs_test.cmake
# The tests that the pages may cite are those of BUILD_DIR's ctest, and those of other
# builds that the file OTHER_TESTS lists, a line "NAME LABEL..." each. With GOOGLETEST
# OFF, a build without the unit tests, the GoogleTest names are not checked.
# The pages are README.md, README.it.md, every page under docs/ and every README of a
# folder at the top (exercise/README.md). The cases:
#   names     on every page, outside code blocks and in their sh lines, each of these
#             must exist, or the test fails naming the page, the line and the name:
#             - a test name in backticks: PREFIX.NAME, in lower case with dashes
#               (`transcript.full-output`, `compile-fail.*`: a * matches anything), or a
#               GoogleTest name (`AllocationTest.EveryOperationRunsWithoutOperatorNew`,
#               or the case name alone, `FillsToExactlyMaximum`: a name of three or more
#               capitalised words that is not a name of the car's or the demo's code);
#             - a ctest -R or -L argument (not a placeholder in capitals, such as NAME):
#               it must match a test of BUILD_DIR's `ctest -N`, or one of its labels;
#             - a path in backticks with a "/" (`tests/helpers.cmake`, `docs/`), unless
#               it starts with a folder listed in `outside_tree` below, or holds a
#               placeholder in capitals.
#   labels    every test of BUILD_DIR has a label, and docs/development.md's table of
#             labels (its rows that start with a label in backticks) lists exactly the
#             labels that the tests carry.
#   gears     each mermaid diagram of the pages has the edges of docs/gears.dot, from
#             which the API reference draws it: the same states, operations and messages.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")
require(CASE SOURCE_DIR BUILD_DIR WORK_DIR)

# Paths that the pages cite and that are not in the tree: build folders, the folders of
# an install (lib/cmake/automobile/), and a user's own project (third_party/).
set(outside_tree build out lib lib64 include share bin third_party)

# The pages, relative to SOURCE_DIR.
file(GLOB pages RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.md" "${SOURCE_DIR}/docs/*.md"
  "${SOURCE_DIR}/*/README.md")
list(FILTER pages EXCLUDE REGEX "^(build|out)/")
list(SORT pages)
foreach(page IN ITEMS README.md README.it.md docs/design.md)
  if(NOT page IN_LIST pages)
    fail("there is no page ${page} to read")
  endif()
endforeach()

# Sets `names` and `labels` to the tests of BUILD_DIR and their labels, as ctest lists them.
function(list_tests)
  set(config_option)
  if(CONFIG)
    set(config_option -C "${CONFIG}")
  endif()
  run(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${BUILD_DIR}" ${config_option}
    --show-only=json-v1 OUTPUT_VARIABLE json ERROR_VARIABLE errors)
  if(NOT status STREQUAL "0")
    fail("ctest could not list the tests (exit status ${status})" "${errors}")
  endif()
  string(JSON count LENGTH "${json}" tests)
  if(count EQUAL 0)
    fail("ctest lists no tests in ${BUILD_DIR}")
  endif()
  set(all_names)
  set(all_labels)
  set(unlabelled)
  math(EXPR last "${count} - 1")
  foreach(t RANGE ${last})
    string(JSON name GET "${json}" tests ${t} name)
    list(APPEND all_names "${name}")
    set(test_labels)
    string(JSON properties ERROR_VARIABLE none LENGTH "${json}" tests ${t} properties)
    if(properties GREATER 0)
      math(EXPR last_property "${properties} - 1")
      foreach(p RANGE ${last_property})
        string(JSON property GET "${json}" tests ${t} properties ${p} name)
        if(property STREQUAL "LABELS")
          string(JSON label_count LENGTH "${json}" tests ${t} properties ${p} value)
          math(EXPR last_label "${label_count} - 1")
          foreach(l RANGE ${last_label})
            string(JSON label GET "${json}" tests ${t} properties ${p} value ${l})
            list(APPEND test_labels "${label}")
          endforeach()
        endif()
      endforeach()
    endif()
    if(NOT test_labels)
      list(APPEND unlabelled "${name}")
    endif()
    list(APPEND all_labels ${test_labels})
  endforeach()
  if(OTHER_TESTS)
    file(STRINGS "${OTHER_TESTS}" others)
    foreach(other IN LISTS others)
      string(REPLACE " " ";" other "${other}")
      list(POP_FRONT other name)
      list(APPEND all_names "${name}")
      list(APPEND all_labels ${other})
    endforeach()
  endif()
  list(REMOVE_DUPLICATES all_labels)
  set(names "${all_names}" PARENT_SCOPE)
  set(labels "${all_labels}" PARENT_SCOPE)
  set(unlabelled "${unlabelled}" PARENT_SCOPE)
endfunction()

# Sets `result` to the lines of `text`, a list with a line in each element, empty lines
# included. The characters that a CMake list treats as its own are stand-ins in it: a
# ";" is `semicolon`, a "[" `open` and a "]" `close`; a backslash is a "/".
string(ASCII 1 semicolon)
string(ASCII 2 open)
string(ASCII 3 close)
function(text_lines text result)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open}" text "${text}")
  string(REPLACE "]" "${close}" text "${text}")
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Sets `result` to the lines of the page `page` (relative to SOURCE_DIR), as text_lines.
function(page_lines page result)
  file(READ "${SOURCE_DIR}/${page}" text)
  text_lines("${text}" lines)
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

# Sets `result` to `text` with the stand-ins of text_lines made their characters again.
function(shown text result)
  string(REPLACE "${semicolon}" ";" text "${text}")
  string(REPLACE "${open}" "[" text "${text}")
  string(REPLACE "${close}" "]" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Sets `result` to whether `pattern`, a regular expression of ctest's -R, matches a name
# of the list `candidates`.
function(matches_any pattern candidates result)
  foreach(candidate IN LISTS candidates)
    if(candidate MATCHES "${pattern}")
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "names")
  list_tests()
  # The names of the car's and the demo's code, which a capitalised span may also be.
  set(code "")
  foreach(file IN ITEMS automobile/automobile.hpp automobile/automobile.cpp
                        automobile/CMakeLists.txt demo/main.cpp)
    file(READ "${SOURCE_DIR}/${file}" text)
    string(APPEND code "${text}\n")
  endforeach()

  set(problems)
  # Adds a problem for `page`, line `number`.
  macro(problem text)
    shown("${page}:${number}: ${text}" shown_problem)
    list(APPEND problems "${shown_problem}")
  endmacro()
  # Checks a ctest -R or -L argument in `words`, a line of text.
  macro(check_ctest_arguments words)
    string(REGEX MATCHALL "(-R|-L|--tests-regex|--label-regex) +[^ `]+" arguments "${words}")
    foreach(argument IN LISTS arguments)
      string(REGEX REPLACE "^[^ ]+ +" "" pattern "${argument}")
      string(REGEX MATCH "^[^ ]+" option "${argument}")
      if(pattern MATCHES "^[A-Z_]+$")
        continue()  # a placeholder: NAME, LABEL
      endif()
      if(option MATCHES "L|label")
        matches_any("${pattern}" "${labels}" found)
        if(NOT found)
          list(JOIN labels ", " known)
          problem("ctest ${option} ${pattern} matches no label of the tests (${known})")
        endif()
      else()
        matches_any("${pattern}" "${names}" found)
        if(NOT found)
          problem("ctest ${option} ${pattern} matches no test of ctest -N")
        endif()
      endif()
    endforeach()
  endmacro()

  foreach(page IN LISTS pages)
    page_lines("${page}" lines)
    set(number 0)
    set(fence "")        # the fence's language while in a fenced block
    set(in_fence OFF)
    set(pending "")      # a line whose code span goes on on the next line
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^ *```(.*)$")
        if(in_fence)
          set(in_fence OFF)
        else()
          set(in_fence ON)
          set(fence "${CMAKE_MATCH_1}")
        endif()
        continue()
      endif()
      if(in_fence)
        if(fence STREQUAL "sh" AND line MATCHES "(^| )ctest ")
          check_ctest_arguments("${line}")
        endif()
        continue()
      endif()
      string(APPEND pending "${line}")
      string(REGEX REPLACE "[^`]" "" ticks "${pending}")
      string(LENGTH "${ticks}" ticks)
      math(EXPR odd "${ticks} % 2")
      if(odd)
        string(APPEND pending " ")
        continue()  # the span goes on on the next line: checked there, with this line's number
      endif()
      string(REGEX REPLACE "<!--.*-->" "" prose "${pending}")
      set(pending "")
      string(REGEX MATCHALL "`[^`]+`" spans "${prose}")
      foreach(span IN LISTS spans)
        string(REGEX REPLACE "^`(.*)`$" "\\1" span "${span}")
        set(file_name OFF)
        if(span MATCHES "\\.(cpp|hpp|md|txt|json|cmake|sh|dot|sed|a|so|pc|log|html|exe)$")
          set(file_name ON)
        endif()
        if(file_name AND NOT span MATCHES "/")
          # A file's name alone, which may be anywhere.
        elseif(span MATCHES "^[a-z][a-z0-9-]*\\.[a-z0-9*][a-z0-9*-]*$")
          # A test name of this suite's own, or a pattern of them.
          string(REPLACE "." "\\." regex "${span}")
          string(REPLACE "*" ".*" regex "${regex}")
          matches_any("^${regex}$" "${names}" found)
          if(NOT found)
            problem("`${span}` is not the name of a test of ctest -N")
          endif()
        elseif(span MATCHES "^[A-Z][A-Za-z0-9]*(/[A-Za-z0-9]+)?\\.[A-Za-z0-9*]+$")
          # A GoogleTest name: Suite.Case, Prefix/Suite.Case, Suite.*
          if(NOT GOOGLETEST)
            continue()
          endif()
          string(REPLACE "." "\\." regex "${span}")
          string(REPLACE "*" ".*" regex "${regex}")
          matches_any("(^|/)${regex}$" "${names}" found)
          if(NOT found)
            problem("`${span}` is not the name of a test of ctest -N")
          endif()
        elseif(span MATCHES "^[A-Z][a-z0-9]+[A-Z][a-z0-9]+[A-Z][A-Za-z0-9]*$")
          # A GoogleTest case name alone, unless it is a name of the code.
          if(GOOGLETEST AND NOT code MATCHES "(^|[^A-Za-z0-9_])${span}([^A-Za-z0-9_]|$)")
            matches_any("[./]${span}$" "${names}" found)
            if(NOT found)
              problem("`${span}` is not the name of a GoogleTest test of ctest -N")
            endif()
          endif()
        elseif(span MATCHES "^[.A-Za-z0-9_-]+(/[.A-Za-z0-9_-]+)*/?$" AND span MATCHES "/")
          # A path, unless it holds a placeholder or lies outside the tree.
          string(REGEX MATCH "^[^/]+" top "${span}")
          if(NOT span MATCHES "(^|/)[A-Z]+(/|$)|XXX" AND NOT top IN_LIST outside_tree
             AND NOT EXISTS "${SOURCE_DIR}/${span}")
            problem("`${span}` is not a path in the tree")
          endif()
        endif()
        if(span MATCHES "(^|[ ])(-R|-L|--tests-regex|--label-regex) ")
          check_ctest_arguments("${span}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    list(LENGTH problems count)
    fail("${count} names or paths that the pages cite do not exist:" ${problems})
  endif()
  list(LENGTH pages count)
  message("ok: ${count} pages, every name and path they cite exists")

elseif(CASE STREQUAL "labels")
  list_tests()
  if(unlabelled)
    fail("tests without a label (add_script_test gives one; set LABELS on the others):"
      ${unlabelled})
  endif()
  set(page docs/development.md)
  page_lines("${page}" lines)
  set(listed)
  set(in_section OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      set(in_section OFF)
      if(line STREQUAL "## Tests")
        set(in_section ON)
      endif()
    elseif(in_section AND line MATCHES "^\\| `([a-z][a-z0-9-]*)` \\|")
      list(APPEND listed "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(missing ${labels})
  list(REMOVE_ITEM missing ${listed})
  set(extra ${listed})
  list(REMOVE_ITEM extra ${labels})
  if(missing OR extra)
    fail("the table of labels in ${page}'s Tests section is not the tests' labels"
      "  labels that tests carry and the table lacks: ${missing}"
      "  labels in the table that no test carries: ${extra}")
  endif()
  message("ok: every test has a label, and ${page} lists the labels: ${labels}")

elseif(CASE STREQUAL "gears")
  # Sets `result` to the edges of a diagram, one "FROM -> TO: OPERATION MESSAGE" each,
  # sorted; `text` is its source, `arrow` its edges' arrow, `start` its start node.
  function(diagram_edges text arrow start result)
    text_lines("${text}" text)
    set(edges)
    foreach(line IN LISTS text)
      if(NOT line MATCHES "^ *([^ ]+) ${arrow} ([^ :${open}${semicolon}]+)[ :]*(.*)$")
        continue()
      endif()
      set(from "${CMAKE_MATCH_1}")
      set(to "${CMAKE_MATCH_2}")
      set(label "${CMAKE_MATCH_3}")
      if(from STREQUAL start)
        set(from "start")
      endif()
      string(REGEX MATCH "(SaliMarcia|ScalaMarcia)" operation "${label}")
      string(REGEX MATCH "Sei in [a-z]+ marcia" said "${label}")
      string(STRIP "${operation} ${said}" label)
      list(APPEND edges "${from} -> ${to}: ${label}")
    endforeach()
    list(SORT edges)
    set(${result} "${edges}" PARENT_SCOPE)
  endfunction()

  file(READ "${SOURCE_DIR}/docs/gears.dot" dot)
  diagram_edges("${dot}" "->" "start" dot_edges)
  list(LENGTH dot_edges count)
  if(count LESS 1)
    fail("docs/gears.dot has no edges")
  endif()
  list(JOIN dot_edges "\n" wanted)
  string(APPEND wanted "\n")
  set(diagrams 0)
  foreach(page IN LISTS pages)
    file(READ "${SOURCE_DIR}/${page}" text)
    string(REGEX MATCHALL "```mermaid\n[^`]*```" blocks "${text}")
    foreach(block IN LISTS blocks)
      math(EXPR diagrams "${diagrams} + 1")
      diagram_edges("${block}" "-->" "${open}*${close}" edges)
      list(JOIN edges "\n" found)
      string(APPEND found "\n")
      string(MAKE_C_IDENTIFIER "${page}" name)
      file(WRITE "${WORK_DIR}/${name}.edges" "${found}")
      expect_bytes("the edges of ${page}'s mermaid diagram, sorted," "${wanted}"
        "${WORK_DIR}/${name}.edges" "docs/gears.dot")
    endforeach()
  endforeach()
  if(diagrams EQUAL 0)
    fail("no page has a mermaid diagram to compare with docs/gears.dot")
  endif()
  message("ok: ${diagrams} mermaid diagrams, each with the ${count} edges of docs/gears.dot")

else()
  fail("unknown case")
endif()
