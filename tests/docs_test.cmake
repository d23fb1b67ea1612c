# Checks that the pages say what is so: the names they cite are the suite's, the paths
# they cite are the tree's, and the copies they hold equal their sources.
#   cmake -DCASE=NAME -DSOURCE_DIR=DIR -DBUILD_DIR=DIR [-DCONFIG=NAME] -DWORK_DIR=DIR
#         [-DOTHER_TESTS=FILE] [-DGOOGLETEST=OFF] [-DREADER_TREE=DIR] -P docs_test.cmake
# The tests that the pages may cite are those of BUILD_DIR's ctest, and those of other
# builds that the file OTHER_TESTS lists, a line "NAME|LABEL,...|PACKAGE,..." each
# (note_test_of_other_builds writes it). With GOOGLETEST
# OFF, a build without the unit tests, the GoogleTest names are not checked.
# The pages are README.md, README.it.md, every page under docs/ and every README of a
# folder at the top (exercise/README.md). The cases:
#   names     on every page, outside code blocks and in their sh lines, each of these
#             must exist, or the test fails naming the page, the line and the name:
#             - a test name in backticks: PREFIX.NAME, in lower case with dashes
#               (`transcript.full-output`, `compile-fail.*`: a * matches anything),
#               unless NAME is a file name's ending (`file_extensions` below); or a
#               GoogleTest name, Suite.Case with both capitalised
#               (`AllocationTest.EveryOperationRunsWithoutOperatorNew`), or the case
#               name alone (`FillsToExactlyMaximum`: three or more capitalised words,
#               not a name of the car's or the demo's code);
#             - a ctest -R or -L argument (not a placeholder in capitals, such as NAME),
#               but for a ctest run in a folder other than build/, another project's:
#               it must match a test of BUILD_DIR's `ctest -N`, or one of its labels;
#             - a path in backticks with a "/" (`tests/helpers.cmake`, `docs/`), from
#               the top folder or from the page's own, unless it starts with a folder
#               listed in `outside_tree` below, or holds a placeholder in capitals.
#   labels    every test of BUILD_DIR has a label, and docs/development.md's table of
#             labels (its rows that start with a label in backticks) lists exactly the
#             labels that the tests carry.
#   commands  every sh block of the pages is run, or says why not: a block whose first
#             line is the marker "# not run by the tests: REASON" (on an Italian page,
#             "# non eseguito dai test: MOTIVO") is not run; a block whose every line is
#             one that another test or CI reads from the page and runs (the table
#             `run_elsewhere` below) is left to it; every other block is run by sh, a
#             line at a time (a line that a "\" continues with the next), stopping at
#             the first line that fails, page by page and in the order of the page, in
#             READER_TREE: the copy of the tree in which readme.build-and-run ran the
#             README's first command, as a reader's clone is after it. A block that
#             needs root, the network or CI's machine (sudo, apt-get, git clone,
#             .ci/run, an install outside the tree), or that runs the tests (ctest), is
#             never run here: unmarked, it fails the test.
#   packages  the table of optional packages of README.md and of README.it.md (the table
#             whose header is "| Package |" or "| Pacchetto |") names, in each package's
#             rows, exactly the tests that declare that package (add_script_test's
#             PACKAGES, and note_test_of_other_builds'): the first cell's spans are the
#             packages, the second cell's the tests (a * matches anything).
#   gears     each mermaid diagram of the pages has the edges of docs/gears.dot, from
#             which the API reference draws it: the same states, operations and messages.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")
require(CASE SOURCE_DIR BUILD_DIR WORK_DIR)

# Paths that the pages cite and that are not in the tree: build folders, the folders of
# an install (lib/cmake/automobile/), and a user's own project (third_party/).
set(outside_tree build out lib lib64 include share bin third_party
  grade-report controlli)  # the folders that exercise/grade writes its reports into

# The endings of the file names that the pages cite: a span NAME.ENDING is a file's name,
# any other lower-case NAME.REST a test's.
string(CONCAT file_extensions "a|c|cc|cpp|h|hpp|md|txt|json|cmake|sh|dot|sed|so|pc|log|html|"
  "exe|tsv|csv|xml|yml|yaml|toml|ini|cfg|in|out|png|svg|gz|zip|tar")

# The command lines that another test or CI reads from the README (and that
# readme.italian holds the Italian page to), by the expression it finds them with, and
# what runs them; on any other page such a line is run as the others are.
set(run_elsewhere_pages README.md README.it.md)
set(run_elsewhere
  "^cmake -S [.] -B build && " "readme.build-and-run"
  "^g[+][+] " "readme.compile"
  "^cmake -S [.] -B build -DBUILD_TESTING=ON " "CI, which runs the README's test command")
# The marker of a block that is not run, in each language of the pages.
set(not_run_marker "^# (not run by the tests|non eseguito dai test): (.+)$")
# What a block must not do here; ctest too, since a test that ran the suite would run
# itself.
set(never_run "(^|[ ;&|(])(sudo|apt-get|git clone|ctest)( |$)|[.]ci/run|--prefix +/|(^| )/opt/")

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

# Sets `names` and `labels` to the tests of BUILD_DIR and their labels, as ctest lists
# them with those of other builds, `unlabelled` to the tests without a label, and `gated`
# to a PACKAGE|TEST for each optional package that a test declares.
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
  # string(JSON) parses all of its input at each call: the listing is parsed once, and
  # each test's object is cut from the array as string(JSON) writes it back, where the
  # only lines that are "  }" close an element (a JSON string holds no line end), so that
  # each later call parses one test's object. An object cut wrong does not parse.
  string(JSON tests GET "${json}" tests)
  string(JSON count LENGTH "${tests}")
  if(count EQUAL 0)
    fail("ctest lists no tests in ${BUILD_DIR}")
  endif()
  set(all_names)
  set(all_labels)
  set(all_gated)    # PACKAGE|TEST, for each optional package that a test needs
  set(unlabelled)
  math(EXPR last "${count} - 1")
  foreach(t RANGE ${last})
    string(FIND "${tests}" "{" start)
    string(FIND "${tests}" "\n  }" end)
    if(start EQUAL -1 OR end EQUAL -1)
      fail("ctest's listing of ${count} tests ends after ${t} of them")
    endif()
    math(EXPR length "${end} + 4 - ${start}")
    math(EXPR end "${end} + 4")
    string(SUBSTRING "${tests}" ${start} ${length} test)
    string(SUBSTRING "${tests}" ${end} -1 tests)
    string(JSON name GET "${test}" name)
    list(APPEND all_names "${name}")
    set(test_labels)
    string(JSON properties ERROR_VARIABLE none LENGTH "${test}" properties)
    if(properties GREATER 0)
      math(EXPR last_property "${properties} - 1")
      foreach(p RANGE ${last_property})
        string(JSON property GET "${test}" properties ${p})
        string(JSON property_name GET "${property}" name)
        if(NOT property_name MATCHES "^(ENVIRONMENT|LABELS)$")
          continue()
        endif()
        string(JSON values LENGTH "${property}" value)
        math(EXPR last_value "${values} - 1")
        foreach(v RANGE ${last_value})
          string(JSON value GET "${property}" value ${v})
          if(property_name STREQUAL "LABELS")
            list(APPEND test_labels "${value}")
          elseif(value MATCHES "^AUTOMOBILE_TEST_PACKAGES=(.*)$" AND
                 NOT CMAKE_MATCH_1 STREQUAL "none")
            string(REPLACE "," ";" test_packages "${CMAKE_MATCH_1}")
            foreach(package IN LISTS test_packages)
              list(APPEND all_gated "${package}|${name}")
            endforeach()
          endif()
        endforeach()
      endforeach()
    endif()
    if(NOT test_labels)
      list(APPEND unlabelled "${name}")
    endif()
    list(APPEND all_labels ${test_labels})
  endforeach()
  if(NOT tests MATCHES "^[ \n]*]$")
    fail("ctest's listing holds more than the ${count} tests it counts")
  endif()
  if(OTHER_TESTS)
    file(STRINGS "${OTHER_TESTS}" others)
    foreach(other IN LISTS others)
      if(NOT other MATCHES "^([^|]+)[|]([^|]*)[|]([^|]*)$")
        fail("${OTHER_TESTS}: not a line NAME|LABEL,...|PACKAGE,...: ${other}")
      endif()
      set(name "${CMAKE_MATCH_1}")
      string(REPLACE "," ";" other_labels "${CMAKE_MATCH_2}")
      string(REPLACE "," ";" other_packages "${CMAKE_MATCH_3}")
      list(APPEND all_names "${name}")
      list(APPEND all_labels ${other_labels})
      foreach(package IN LISTS other_packages)
        list(APPEND all_gated "${package}|${name}")
      endforeach()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES all_labels)
  set(names "${all_names}" PARENT_SCOPE)
  set(labels "${all_labels}" PARENT_SCOPE)
  set(unlabelled "${unlabelled}" PARENT_SCOPE)
  list(SORT all_gated)
  set(gated "${all_gated}" PARENT_SCOPE)
endfunction()

# Sets `result` to the lines of `text`, a list with a line in each element, empty lines
# included. The characters that a CMake list treats as its own are stand-ins in it: a
# ";" is `semicolon`, a "[" `open`, a "]" `close` and a backslash `backslash`.
string(ASCII 1 semicolon)
string(ASCII 2 open)
string(ASCII 3 close)
string(ASCII 4 backslash)
function(text_lines text result)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open}" text "${text}")
  string(REPLACE "]" "${close}" text "${text}")
  string(REPLACE "\\" "${backslash}" text "${text}")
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
  string(REPLACE "${backslash}" "\\" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Sets `result` to the regular expression of `glob`, a name in which a * matches anything.
function(glob_regex glob result)
  string(REPLACE "." "\\." regex "${glob}")
  string(REPLACE "*" ".*" regex "${regex}")
  set(${result} "${regex}" PARENT_SCOPE)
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
    set(arguments)
    # A ctest run in a folder other than the README's build/ runs another project's
    # tests, and one written with "..." may be such a run.
    if(NOT "${words}" MATCHES "[.][.][.]" AND
       (NOT "${words}" MATCHES "--test-dir +([^ `]+)" OR CMAKE_MATCH_1 MATCHES "^build/?$"))
      string(REGEX MATCHALL "(-R|-L|--tests-regex|--label-regex) +[^ `]+" arguments "${words}")
    endif()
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
        if(span MATCHES "\\.(${file_extensions})$")
          set(file_name ON)
        endif()
        if(file_name AND NOT span MATCHES "/")
          # A file's name alone, which may be anywhere.
        elseif(span MATCHES "^[a-z][a-z0-9-]*\\.[a-z0-9*][a-z0-9*-]*$")
          # A test name of this suite's own (found in the list at once), or a pattern of
          # them.
          set(found OFF)
          if(span IN_LIST names)
            set(found ON)
          else()
            glob_regex("${span}" regex)
            matches_any("^${regex}$" "${names}" found)
          endif()
          if(NOT found)
            problem("`${span}` is not the name of a test of ctest -N")
          endif()
        elseif(span MATCHES "^[A-Z][A-Za-z0-9]*(/[A-Za-z0-9]+)?\\.([A-Z][A-Za-z0-9]*|[*])$")
          # A GoogleTest name: Suite.Case, Prefix/Suite.Case, Suite.*
          if(NOT GOOGLETEST)
            continue()
          endif()
          glob_regex("${span}" regex)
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
          get_filename_component(page_dir "${SOURCE_DIR}/${page}" DIRECTORY)
          if(NOT span MATCHES "(^|/)[A-Z]+(/|$)|XXX" AND NOT top IN_LIST outside_tree
             AND NOT EXISTS "${SOURCE_DIR}/${span}" AND NOT EXISTS "${page_dir}/${span}")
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
  section_items("${lines}" "^## " "^## Tests$" "^\\| `([a-z][a-z0-9-]*)` \\|" listed)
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

elseif(CASE STREQUAL "commands")
  # A page's command that ran the suite would run this case again, in its copy.
  if(DEFINED ENV{AUTOMOBILE_RUNNING_PAGE_COMMANDS})
    fail("a page's command, run by this case, ran this case again")
  endif()
  set(ENV{AUTOMOBILE_RUNNING_PAGE_COMMANDS} 1)
  # The pages' builds, as written (`cmake --build build`), take the cores the suite has.
  build_jobs(jobs)
  set(ENV{CMAKE_BUILD_PARALLEL_LEVEL} ${jobs})
  find_program(shell sh)
  if(NOT shell)
    skip("no POSIX shell (sh) here to run the pages' commands")
  endif()
  require(READER_TREE)
  if(NOT EXISTS "${READER_TREE}/build")
    fail("${READER_TREE} holds no build/: readme.build-and-run, which makes it, has not run")
  endif()
  set(tree "${READER_TREE}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  set(problems)
  set(ran 0)
  set(marked 0)
  foreach(page IN LISTS pages)
    page_lines("${page}" lines)
    # The page's sh blocks: for each, its first line's number and its text.
    set(blocks)
    set(number 0)
    set(in_fence OFF)
    set(in_sh OFF)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^ *```(.*)$")
        if(in_fence)
          if(in_sh)
            string(MAKE_C_IDENTIFIER "${page}_${start}" block)
            list(APPEND blocks "${block}")
            set(${block}_line ${start})
            set(${block}_text "${text}")
          endif()
          set(in_fence OFF)
          set(in_sh OFF)
        else()
          set(in_fence ON)
          if(CMAKE_MATCH_1 STREQUAL "sh")
            set(in_sh ON)
            math(EXPR start "${number} + 1")
            set(text "")
          endif()
        endif()
      elseif(in_sh)
        shown("${line}" line)
        string(APPEND text "${line}\n")
      endif()
    endforeach()

    foreach(block IN LISTS blocks)
      set(text "${${block}_text}")
      set(where "${page}:${${block}_line}")
      string(REGEX MATCH "^[^\n]*" first "${text}")
      if(first MATCHES "${not_run_marker}")
        math(EXPR marked "${marked} + 1")
        message("not run: ${where}: ${CMAKE_MATCH_2}")
        continue()
      endif()
      # Left to the test that runs it, when every line is one that a test reads.
      string(REGEX REPLACE "\n$" "" block_lines "${text}")
      string(REPLACE "\n" ";" block_lines "${block_lines}")
      set(elsewhere "")
      foreach(line IN LISTS block_lines)
        set(runner "")
        set(table)
        if(page IN_LIST run_elsewhere_pages)
          set(table ${run_elsewhere})
        endif()
        while(table)
          list(POP_FRONT table expression name)
          if(line MATCHES "${expression}")
            set(runner "${name}")
            break()
          endif()
        endwhile()
        if(runner STREQUAL "")
          set(elsewhere "")
          break()
        endif()
        set(elsewhere "${runner}")
      endforeach()
      if(elsewhere)
        message("run by ${elsewhere}: ${where}")
        continue()
      endif()
      string(REPLACE "\n" " " one_line "${text}")
      if(one_line MATCHES "${never_run}")
        string(STRIP "${CMAKE_MATCH_0}" needs)
        list(APPEND problems "${where}: this block runs ${needs}, which a test must not: if a reader is to run it, make its first line \"# not run by the tests: REASON\"")
        continue()
      endif()
      string(MAKE_C_IDENTIFIER "${block}" log)
      set(log "${WORK_DIR}/${log}.log")
      # As a reader pastes it into a terminal, a line at a time, but stopping at the first
      # line that fails: each line, with the lines that a "\" continues, then its check.
      set(script "")
      set(line_number ${${block}_line})
      string(REGEX REPLACE "\n$" "" script_lines "${text}")
      text_lines("${script_lines}" script_lines)
      foreach(script_line IN LISTS script_lines)
        shown("${script_line}" shown_line)
        string(APPEND script "${shown_line}\n")
        if(NOT script_line MATCHES "${backslash}$" AND NOT script_line MATCHES "^ *(#|$)")
          string(APPEND script "status=$? && if [ $status -ne 0 ]; then "
            "echo \"${page}:${line_number} exited $status\" >&2; exit $status; fi\n")
        endif()
        math(EXPR line_number "${line_number} + 1")
      endforeach()
      file(WRITE "${log}.sh" "${script}")
      run(COMMAND "${shell}" "${log}.sh" WORKING_DIRECTORY "${tree}"
        OUTPUT_FILE "${log}" ERROR_FILE "${log}.errors")
      math(EXPR ran "${ran} + 1")
      if(NOT status STREQUAL "0")
        file(READ "${log}.errors" errors)
        list(APPEND problems "${where}: exited ${status}, run in ${tree} (its output: ${log})"
          "${errors}")
      else()
        message("ran: ${where}")
      endif()
    endforeach()
  endforeach()
  if(problems)
    set(command_line "")
    fail("the pages' commands that did not run:" ${problems})
  endif()
  message("ok: ${ran} blocks run, ${marked} marked as not run by the tests")

elseif(CASE STREQUAL "packages")
  list_tests()
  set(problems)
  foreach(page IN ITEMS README.md README.it.md)
    page_lines("${page}" lines)
    set(in_table OFF)
    set(listed)     # PACKAGE|ITEM, for each test or pattern that a row names
    set(number 0)
    set(tables 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[|] (Package|Pacchetto) [|]")
        set(in_table ON)
        math(EXPR tables "${tables} + 1")
        continue()
      elseif(NOT line MATCHES "^[|]")
        set(in_table OFF)
      endif()
      if(NOT in_table OR line MATCHES "^[|][-|]+$")
        continue()
      endif()
      string(REGEX REPLACE "^[|]([^|]*)[|]([^|]*)[|]$" "\\1" first "${line}")
      string(REGEX REPLACE "^[|]([^|]*)[|]([^|]*)[|]$" "\\2" second "${line}")
      string(REGEX MATCHALL "`[^`]+`" row_packages "${first}")
      string(REGEX MATCHALL "`[^`]+`" row_tests "${second}")
      list(TRANSFORM row_packages REPLACE "`" "")
      list(TRANSFORM row_tests REPLACE "`" "")
      foreach(package IN LISTS row_packages)
        foreach(item IN LISTS row_tests)
          list(APPEND listed "${package}|${item}")
        endforeach()
      endforeach()
    endforeach()
    if(NOT tables EQUAL 1)
      list(APPEND problems "${page}: ${tables} tables of optional packages, not one")
      continue()
    endif()
    # Each declared package's test is named in its row, and each name matches one.
    foreach(pair IN LISTS gated)
      string(REGEX REPLACE "[|].*" "" package "${pair}")
      string(REGEX REPLACE "^[^|]*[|]" "" test "${pair}")
      set(found OFF)
      foreach(entry IN LISTS listed)
        string(REGEX REPLACE "[|].*" "" listed_package "${entry}")
        string(REGEX REPLACE "^[^|]*[|]" "" item "${entry}")
        glob_regex("${item}" regex)
        if(listed_package STREQUAL package AND test MATCHES "^${regex}$")
          set(found ON)
          break()
        endif()
      endforeach()
      if(NOT found)
        list(APPEND problems "${page}: the row of ${package} does not name ${test}, which needs it")
      endif()
    endforeach()
    foreach(entry IN LISTS listed)
      string(REGEX REPLACE "[|].*" "" package "${entry}")
      string(REGEX REPLACE "^[^|]*[|]" "" item "${entry}")
      glob_regex("${item}" regex)
      set(found OFF)
      foreach(pair IN LISTS gated)
        if(pair MATCHES "^${package}[|]${regex}$")
          set(found ON)
          break()
        endif()
      endforeach()
      if(NOT found)
        list(APPEND problems "${page}: the row of ${package} names ${item}, which does not declare ${package}")
      endif()
    endforeach()
  endforeach()
  if(problems)
    fail("the tables of optional packages are not the tests' declarations:" ${problems})
  endif()
  list(LENGTH gated count)
  message("ok: both tables name the ${count} tests that need an optional package")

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
      # The message is what the label quotes after the operation, whatever its words: "…"
      # in a mermaid label, \"…\" inside the quoted label of the dot file.
      string(REPLACE "${backslash}\"" "\"" label "${label}")
      string(REGEX MATCH "(SaliMarcia|ScalaMarcia)" operation "${label}")
      set(said "")
      if(label MATCHES "(SaliMarcia|ScalaMarcia)[^\"]*\"([^\"]+)\"")
        set(said "\"${CMAKE_MATCH_2}\"")
      endif()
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
