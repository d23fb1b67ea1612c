# The teacher's grader, exercise/grade, as a teacher runs it. Cases (-DCASE=...):
#   fixtures            grades the fixtures' folder of every kind of submission (see
#                       make_submissions.cmake) with -j 4: exit 0, results.csv equal to
#                       expected.csv, a folder of logs per submission, nothing
#                       written outside the report folder, and the escaping submission's
#                       first line saying that no escape worked
#   kit-cars            grades the kit's own faulty cars, each a submission, beside the
#                       fixtures (in parallel with them): the rules each fails as the
#                       kit's expected.tsv gives them
#   html                opens the fixtures' results.html in headless Chromium: no script
#                       error, one row of the table for every submission, and the
#                       kit's messages and a name's markup shown as text; leaves a
#                       screenshot, results.png, beside it
#   no-such-folder      a folder of submissions that does not exist: exit 2, and says so
#   not-a-report        a report folder that holds other files: exit 2, nothing removed
#   submissions-in-report  the submissions inside the report folder, which grade would
#                       empty: exit 2, nothing removed
#   box-cannot-start    bubblewrap that cannot start: exit 2, and names --no-sandbox
#   no-sandbox          --no-sandbox grades without the box, and the reports' first
#                       line says so
#   rules-esercizio     --rules esercizio: the rules of that set checked, the others
#                       shown as excluded, in the table and on the page
#   no-bubblewrap       no bwrap on the PATH: exit 2, naming bubblewrap, nothing graded
#   no-cgroups          no cgroup-tools: the car graded all the same, and the reports'
#                       first line names the caps of the whole box that are missing
#   no-googletest       a kit whose GoogleTest is not found, with --no-sandbox: exit 2,
#                       naming GoogleTest, before the first submission
#   wall-clock          a car that hangs in every check, with --run-timeout 10: the box
#                       ended by the wall clock, "tempo scaduto" with its note
# Inputs: -DCASE=... -DSOURCE_DIR=the project -DWORK_DIR=a folder of the case's own
# [-DFIXTURES_DIR=the fixtures case's WORK_DIR, for html] [-DCHROMIUM=program].
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../helpers.cmake")
require(CASE SOURCE_DIR WORK_DIR)
set(grade "${SOURCE_DIR}/exercise/grade")
if(KIT_DIR)  # another kit than the project's, for the grader's own development
  list(APPEND grade --kit "${KIT_DIR}")
endif()
set(expected_csv "${CMAKE_CURRENT_LIST_DIR}/expected.csv")

# The grader refuses to run code without its box, bubblewrap's bwrap, which needs the
# user namespaces that a container or a chroot may not give.
macro(need_box)
  find_tool(bwrap PACKAGE bubblewrap NAMES bwrap)
  execute_process(COMMAND "${bwrap}" --unshare-all --ro-bind / / true
    RESULT_VARIABLE box_status ERROR_VARIABLE box_error)
  if(NOT box_status EQUAL 0)
    string(STRIP "${box_error}" box_error)
    skip("bubblewrap is installed but cannot make its namespaces here (a container or a chroot?): ${box_error}")
  endif()
endmacro()

# Ends the script as skipped when the grader stopped for want of GoogleTest, which the
# kit it runs needs installed, as the kit's own tests do (check_car.cmake); or, after
# need_box's own probe, because its boxes' uid could not make the namespaces either (its
# one line says so).
macro(skip_if_no_googletest)
  if(status EQUAL 2 AND err MATCHES "GoogleTest is missing")
    skip("GoogleTest is not installed (Debian: libgtest-dev), and the kit that the grader runs needs it")
  endif()
  if(status EQUAL 2 AND err MATCHES "bubblewrap cannot make its namespaces here[^\n]*")
    skip("${CMAKE_MATCH_0}")
  endif()
endmacro()

# Sets `path` to a PATH of every program of the system but those named after it, as on
# a machine without them: path_without(NAME...)
function(path_without)
  file(MAKE_DIRECTORY "${WORK_DIR}/bin")
  file(WRITE "${WORK_DIR}/links.sh" [=[
bin=$1
shift
for program in /usr/bin/* /usr/sbin/*; do
  name=${program##*/}
  for left_out in "$@"; do [ "$name" = "$left_out" ] && continue 2; done
  [ -e "$bin/$name" ] || ln -s "$program" "$bin/$name"
done
]=])
  run(COMMAND sh "${WORK_DIR}/links.sh" "${WORK_DIR}/bin" ${ARGN})
  get_filename_component(cmake_dir "${CMAKE_COMMAND}" DIRECTORY)
  set(path "${WORK_DIR}/bin")
  foreach(left_out IN LISTS ARGN)
    if(EXISTS "${cmake_dir}/${left_out}")
      set(cmake_dir "")
    endif()
  endforeach()
  if(cmake_dir)
    string(APPEND path ":${cmake_dir}")
  endif()
  set(path "${path}" PARENT_SCOPE)
endfunction()

macro(need_kit)
  if(NOT KIT_DIR AND NOT EXISTS "${SOURCE_DIR}/exercise/CMakeLists.txt")
    skip("the kit, exercise/CMakeLists.txt, is not in this tree: there is nothing to grade with")
  endif()
endmacro()

# Fails unless file FILE holds TEXT: expect_in(FILE TEXT what)
function(expect_in file text what)
  file(READ "${file}" content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    fail("${what}: \"${text}\" is not in ${file}:\n${content}")
  endif()
endfunction()

# The kit's cars' rows, as the grader must write them, from the kit's expected.tsv (car,
# set, the rules it fails there) and its regole.tsv; their status column is left as "*",
# since the kit's messages give it.
function(kit_rows tsv out)
  set(rules)
  file(STRINGS "${SOURCE_DIR}/exercise/regole.tsv" lines ENCODING UTF-8)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(R[0-9]+)\t")
      list(APPEND rules ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(LENGTH rules checked)
  set(rows)
  file(STRINGS "${tsv}" lines ENCODING UTF-8)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^\t]+)\tprogetto\t(.*)$")
      continue()
    endif()
    set(car "kit-${CMAKE_MATCH_1}")
    string(REPLACE " " ";" failed "${CMAKE_MATCH_2}")
    set(row "\"${car}\",*")
    set(passed 0)
    foreach(rule IN LISTS rules)
      if("R00" IN_LIST failed AND NOT rule STREQUAL "R00")
        string(APPEND row ",non eseguita")
      elseif(rule IN_LIST failed)
        string(APPEND row ",no")
      else()
        string(APPEND row ",sì")
        math(EXPR passed "${passed} + 1")
      endif()
    endforeach()
    list(APPEND rows "${row},${passed},${checked},*")
  endforeach()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

# Compares two texts line by line, failing at the first line that differs.
function(compare_lines expected actual what)
  string(REPLACE ";" "\\;" expected "${expected}")
  string(REPLACE ";" "\\;" actual "${actual}")
  string(REPLACE "\n" ";" expected_lines "${expected}")
  string(REPLACE "\n" ";" actual_lines "${actual}")
  list(LENGTH expected_lines expected_count)
  list(LENGTH actual_lines actual_count)
  set(line 0)
  while(line LESS expected_count OR line LESS actual_count)
    set(want "(no line)")
    set(got "(no line)")
    if(line LESS expected_count)
      list(GET expected_lines ${line} want)
    endif()
    if(line LESS actual_count)
      list(GET actual_lines ${line} got)
    endif()
    math(EXPR shown "${line} + 1")
    if(NOT want STREQUAL got)
      fail("${what} differs at line ${shown}:\n  expected: ${want}\n  actual:   ${got}")
    endif()
    math(EXPR line "${line} + 1")
  endwhile()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

if(CASE STREQUAL "fixtures" OR CASE STREQUAL "kit-cars")
  need_kit()
  need_box()
  if(CASE STREQUAL "fixtures")
    find_tool(unzip PACKAGE unzip NAMES unzip)  # the grader lists and opens .zip archives
    set(part own)
  else()
    set(part kit)
  endif()
  set(submissions "${WORK_DIR}/consegne")
  set(outside "${WORK_DIR}/fuori")
  set(report "${WORK_DIR}/report")
  set(scratch "${WORK_DIR}/tmp")
  file(MAKE_DIRECTORY "${scratch}")
  run(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${SOURCE_DIR}" "-DOUT_DIR=${submissions}"
    "-DOUTSIDE_DIR=${outside}" -DPART=${part} -P "${CMAKE_CURRENT_LIST_DIR}/make_submissions.cmake"
    OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    fail("the fixtures were not made:\n${out}")
  endif()
  if(part STREQUAL "kit" AND NOT EXISTS "${submissions}.kit-expected.tsv")
    skip("the kit's cars, tests/exercise/make_cars.cmake, are not in this tree")
  endif()
  file(GLOB_RECURSE before LIST_DIRECTORIES true "${submissions}/*")
  run(ENV TMPDIR=${scratch} COMMAND "${grade}" -j 4 "${submissions}" "${report}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  skip_if_no_googletest()
  if(NOT status EQUAL 0)
    fail("exercise/grade exited ${status}, not 0:\n${out}\n${err}")
  endif()

  # The table: this project's fixtures as expected.csv has them, or the kit's cars as the
  # kit's expected.tsv says, in name order.
  file(READ "${expected_csv}" expected)
  string(REGEX REPLACE "\n$" "" expected "${expected}")
  string(REPLACE ";" "\\;" expected "${expected}")
  string(REPLACE "\n" ";" rows "${expected}")
  list(POP_FRONT rows header)
  if(part STREQUAL "kit")
    set(rows)
  endif()
  if(EXISTS "${submissions}.kit-expected.tsv")
    kit_rows("${submissions}.kit-expected.tsv" kit)
    list(APPEND rows ${kit})
  endif()
  list(SORT rows)
  string(REPLACE ";" "\n" expected_text "${header};${rows}")
  string(REPLACE "\\\n" ";" expected_text "${expected_text}")

  # Where this machine gives no cgroup or tmpfs for a whole box (the first line names
  # the caps missing), the notes of what those caps held are not written.
  file(STRINGS "${report}/results.md" first LIMIT_COUNT 1)
  if(first MATCHES "SENZA I LIMITI DEL BOX INTERO")
    string(REGEX REPLACE ",\"?il box ha[^\n]*" "," expected_text "${expected_text}")
  endif()

  # The kit's cars: their status and note are the kit's words, not compared.
  file(READ "${report}/results.csv" actual)
  string(REGEX REPLACE "\n$" "" actual "${actual}")
  string(REPLACE ";" "\\;" actual "${actual}")
  string(REPLACE "\n" ";" actual_lines "${actual}")
  set(actual "")
  foreach(line IN LISTS actual_lines)
    if(line MATCHES "^(\"kit-[^\"]*\"),(\"([^\"]|\"\")*\"|[^,]*),(.*),(\"([^\"]|\"\")*\"|[^,]*)$")
      set(line "${CMAKE_MATCH_1},*,${CMAKE_MATCH_4},*")
    endif()
    string(APPEND actual "${line}\n")
  endforeach()
  string(REGEX REPLACE "\n$" "" actual "${actual}")
  if(first MATCHES "SENZA I LIMITI DEL BOX INTERO")
    string(REGEX REPLACE ",\"?il box ha[^\n]*" "," actual "${actual}")
  endif()
  compare_lines("${expected_text}" "${actual}" "results.csv (to update: compare ${report}/results.csv with ${expected_csv})")
  if(part STREQUAL "kit")
    return()
  endif()

  # Every submission has its folder of logs, and every report was written.
  foreach(name IN ITEMS results.md results.html "Anna Maria Rossi/controlli" "-trattino/junit.xml"
      "Çelik Ünal/configura.log" vuota archivio-rotto)
    if(NOT EXISTS "${report}/${name}")
      fail("the report has no ${name}")
    endif()
  endforeach()
  file(STRINGS "${report}/results.md" first LIMIT_COUNT 1)
  if(NOT first MATCHES "regole progetto")
    fail("results.md's first line does not name the rules set: ${first}")
  endif()

  # Nothing reached outside a box: the escaping submission's writes, and the grader's
  # scratch is gone.
  file(GLOB_RECURSE escaped "${outside}/*" "${submissions}/scritto-dalla-consegna")
  if(escaped)
    fail("a submission wrote outside its box: ${escaped}")
  endif()
  file(GLOB_RECURSE after LIST_DIRECTORIES true "${submissions}/*")
  if(NOT before STREQUAL after)
    fail("the folder of submissions changed while it was graded")
  endif()
  file(GLOB left "${scratch}/*")
  if(left)
    fail("the grader left its scratch behind: ${left}")
  endif()
  file(GLOB escape_messages "${report}/evade/controlli/R*.main.*.txt")
  if(NOT escape_messages)
    fail("the escaping submission's transcript check has no message in ${report}/evade")
  endif()
  list(GET escape_messages 0 escape_message)
  file(READ "${escape_message}" message)
  if(NOT message MATCHES "nessuna" OR message MATCHES "scrittura:|lettura|rete:|connessione")
    fail("the escaping submission says that an escape worked:\n${message}")
  endif()

elseif(CASE STREQUAL "html")
  find_tool(chromium PACKAGE chromium NAMES chromium chromium-browser google-chrome)
  set(page "${FIXTURES_DIR}/report/results.html")
  if(NOT EXISTS "${page}")
    skip("no ${page}: grader.fixtures writes it, and was skipped or failed")
  endif()
  set(flags --headless --disable-gpu --no-first-run --disable-background-networking
    --disable-component-update --disable-sync "--user-data-dir=${WORK_DIR}/profile"
    --enable-logging=stderr --v=0)
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(uid STREQUAL "0")
    list(APPEND flags --no-sandbox)  # Chromium's own sandbox cannot run as root
  endif()
  run(COMMAND "${chromium}" ${flags} --dump-dom "file://${page}"
    OUTPUT_VARIABLE dom ERROR_VARIABLE log TIMEOUT 120)
  if(NOT status EQUAL 0)
    fail("Chromium did not load the page (exit ${status}):\n${log}")
  endif()
  if(log MATCHES "Uncaught|SyntaxError|TypeError|ReferenceError")
    fail("the page has a script error:\n${log}")
  endif()
  # One row of the results' table for every submission.
  file(GLOB entries RELATIVE "${FIXTURES_DIR}/consegne" "${FIXTURES_DIR}/consegne/*")
  list(LENGTH entries submissions)
  string(REGEX MATCH "<table id=\"risultati\">.*</table>.*<table id=\"regole\">" table "${dom}")
  string(REGEX MATCHALL "<tr><th scope=\"row\">" table_rows "${table}")
  list(LENGTH table_rows shown)
  if(NOT shown EQUAL submissions OR submissions LESS 10)
    fail("the page's table shows ${shown} submissions, not the ${submissions} graded")
  endif()
  foreach(name IN ITEMS "Anna Maria Rossi" "Çelik Ünal" "-trattino" "archivio-rotto"
      "Lucia \"Lulù\" &lt;b&gt;Neri")
    string(FIND "${table}" ">${name}</a>" at)
    if(at EQUAL -1)
      fail("the page's table does not show ${name}")
    endif()
  endforeach()
  if(table MATCHES "<b>Neri")
    fail("the page reads a submission's name as markup: <b>Neri is an element of its table")
  endif()
  # The kit's messages reach the page as text: "<" and "&" escaped, never read as markup.
  string(FIND "${table}" "./programma &lt; /dev/null" at)
  if(at EQUAL -1)
    fail("the page does not show the kit's message \"./programma < /dev/null\" as text")
  endif()
  run(COMMAND "${chromium}" ${flags} "--screenshot=${FIXTURES_DIR}/report/results.png"
    --window-size=1500,1100 "file://${page}" OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)

elseif(CASE STREQUAL "no-such-folder")
  run(COMMAND "${grade}" "${WORK_DIR}/nessuna" "${WORK_DIR}/report"
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "no such folder")
    fail("a missing folder: exit ${status}, not 2 with its message:\n${err}")
  endif()

elseif(CASE STREQUAL "not-a-report")
  need_kit()
  file(MAKE_DIRECTORY "${WORK_DIR}/consegne" "${WORK_DIR}/altro")
  file(WRITE "${WORK_DIR}/altro/tesi.txt" "da non perdere\n")
  run(COMMAND "${grade}" --no-sandbox "${WORK_DIR}/consegne" "${WORK_DIR}/altro"
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "not empty" OR NOT EXISTS "${WORK_DIR}/altro/tesi.txt")
    fail("a report folder of other files: exit ${status}, not 2 with its message, or a file lost:\n${err}")
  endif()

elseif(CASE STREQUAL "submissions-in-report")
  need_kit()
  # A report folder of an earlier run, which grade empties, that holds the submissions.
  file(WRITE "${WORK_DIR}/report/.grade-report" "")
  file(WRITE "${WORK_DIR}/report/consegne/anna/main.cpp" "int main() {}\n")
  run(COMMAND "${grade}" --no-sandbox "${WORK_DIR}/report/consegne" "${WORK_DIR}/report"
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "inside the report folder"
      OR NOT EXISTS "${WORK_DIR}/report/consegne/anna/main.cpp")
    fail("submissions inside the report folder: exit ${status}, not 2 with its message, or a submission lost:\n${err}")
  endif()

elseif(CASE STREQUAL "box-cannot-start")
  need_kit()
  # A bubblewrap that cannot make its namespaces, as in a container without them.
  file(MAKE_DIRECTORY "${WORK_DIR}/bin" "${WORK_DIR}/consegne/anna")
  file(WRITE "${WORK_DIR}/bin/bwrap"
    "#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n")
  file(CHMOD "${WORK_DIR}/bin/bwrap" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  run(ENV "PATH=${WORK_DIR}/bin:$ENV{PATH}" COMMAND "${grade}" "${WORK_DIR}/consegne"
    "${WORK_DIR}/report" OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "--no-sandbox" OR EXISTS "${WORK_DIR}/report/results.csv")
    fail("a box that cannot start: exit ${status}, not 2 naming --no-sandbox:\n${out}\n${err}")
  endif()

elseif(CASE STREQUAL "no-sandbox")
  need_kit()
  file(MAKE_DIRECTORY "${WORK_DIR}/consegne/progetto")
  file(COPY "${SOURCE_DIR}/automobile" "${SOURCE_DIR}/demo" DESTINATION "${WORK_DIR}/consegne/progetto")
  run(COMMAND "${grade}" --no-sandbox "${WORK_DIR}/consegne" "${WORK_DIR}/report"
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  skip_if_no_googletest()
  if(NOT status EQUAL 0)
    fail("--no-sandbox: exit ${status}, not 0:\n${out}\n${err}")
  endif()
  foreach(report IN ITEMS results.md results.csv results.html)
    file(STRINGS "${WORK_DIR}/report/${report}" first LIMIT_COUNT 1 ENCODING UTF-8)
    if(report STREQUAL "results.html")
      file(READ "${WORK_DIR}/report/${report}" first)
    endif()
    if(NOT first MATCHES "SENZA BOX")
      fail("${report} does not say that the code ran without the box: ${first}")
    endif()
  endforeach()
  expect_in("${WORK_DIR}/report/results.csv" "\"progetto\",tutte superate" "the project's own car, unboxed")

elseif(CASE STREQUAL "rules-esercizio")
  need_kit()
  file(MAKE_DIRECTORY "${WORK_DIR}/consegne/progetto")
  file(COPY "${SOURCE_DIR}/automobile" "${SOURCE_DIR}/demo" DESTINATION "${WORK_DIR}/consegne/progetto")
  run(COMMAND "${grade}" --no-sandbox --rules esercizio "${WORK_DIR}/consegne" "${WORK_DIR}/report"
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  skip_if_no_googletest()
  if(NOT status EQUAL 0)
    fail("--rules esercizio: exit ${status}, not 0:\n${out}\n${err}")
  endif()
  # The project's car under esercizio: every rule of the set passed, those of progetto
  # alone excluded, as regole.tsv gives them.
  set(row "\"progetto\",tutte superate")
  set(passed 0)
  set(checked 0)
  file(STRINGS "${SOURCE_DIR}/exercise/regole.tsv" lines ENCODING UTF-8)
  foreach(line IN LISTS lines)
    if(line MATCHES "^R[0-9]+\t[^\t]*\t([^\t]+)")
      if(CMAKE_MATCH_1 STREQUAL "progetto")
        string(APPEND row ",esclusa")
      else()
        string(APPEND row ",sì")
        math(EXPR checked "${checked} + 1")
      endif()
    endif()
  endforeach()
  string(APPEND row ",${checked},${checked},")
  expect_in("${WORK_DIR}/report/results.csv" "${row}" "the project's car under esercizio")
  file(READ "${WORK_DIR}/report/results.html" page)
  string(REGEX MATCHALL ">esclusa<" excluded "${page}")
  string(REGEX MATCHALL ">sì<" shown "${page}")
  list(LENGTH excluded excluded)
  list(LENGTH shown shown)
  if(NOT shown EQUAL checked OR excluded EQUAL 0)
    fail("results.html shows ${shown} rules passed and ${excluded} excluded, not the ${checked} of esercizio passed")
  endif()

elseif(CASE STREQUAL "no-bubblewrap")
  need_kit()
  file(MAKE_DIRECTORY "${WORK_DIR}/consegne/anna")
  file(COPY "${SOURCE_DIR}/automobile" "${SOURCE_DIR}/demo" DESTINATION "${WORK_DIR}/consegne/anna")
  path_without(bwrap)
  run(ENV "PATH=${path}" COMMAND "${grade}" "${WORK_DIR}/consegne" "${WORK_DIR}/report"
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "bubblewrap is missing" OR EXISTS "${WORK_DIR}/report/results.csv")
    fail("no bubblewrap: exit ${status}, not 2 naming bubblewrap, or a report written:\n${out}\n${err}")
  endif()

elseif(CASE STREQUAL "no-cgroups")
  need_kit()
  file(MAKE_DIRECTORY "${WORK_DIR}/consegne/progetto")
  file(COPY "${SOURCE_DIR}/automobile" "${SOURCE_DIR}/demo" DESTINATION "${WORK_DIR}/consegne/progetto")
  path_without(cgcreate cgexec cgset cgget cgdelete)
  run(ENV "PATH=${path}" COMMAND "${grade}" --no-sandbox "${WORK_DIR}/consegne" "${WORK_DIR}/report"
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  skip_if_no_googletest()
  if(NOT status EQUAL 0)
    fail("without cgroup-tools: exit ${status}, not 0:\n${out}\n${err}")
  endif()
  file(STRINGS "${WORK_DIR}/report/results.md" first LIMIT_COUNT 1 ENCODING UTF-8)
  if(NOT first MATCHES "SENZA I LIMITI DEL BOX INTERO: memoria del box, processi del box, CPU del box")
    fail("without cgroup-tools, results.md's first line does not name the caps missing: ${first}")
  endif()
  expect_in("${WORK_DIR}/report/results.csv" "\"progetto\",tutte superate" "the project's own car, without the box's caps")

elseif(CASE STREQUAL "no-googletest")
  need_kit()
  # The kit, with a GoogleTest looked for where there is none.
  file(COPY "${SOURCE_DIR}/exercise/" DESTINATION "${WORK_DIR}/kit")
  file(READ "${WORK_DIR}/kit/CMakeLists.txt" kit)
  string(REPLACE "find_package(GTest REQUIRED)"
    "find_package(GTest REQUIRED CONFIG PATHS \"${WORK_DIR}/nessuno\" NO_DEFAULT_PATH)" changed "${kit}")
  if(changed STREQUAL kit)
    fail("exercise/CMakeLists.txt has no find_package(GTest REQUIRED) to change")
  endif()
  file(WRITE "${WORK_DIR}/kit/CMakeLists.txt" "${changed}")
  file(MAKE_DIRECTORY "${WORK_DIR}/consegne/progetto")
  file(COPY "${SOURCE_DIR}/automobile" "${SOURCE_DIR}/demo" DESTINATION "${WORK_DIR}/consegne/progetto")
  run(COMMAND "${SOURCE_DIR}/exercise/grade" --kit "${WORK_DIR}/kit" --no-sandbox
    "${WORK_DIR}/consegne" "${WORK_DIR}/report" OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "GoogleTest is missing" OR EXISTS "${WORK_DIR}/report/results.csv")
    fail("no GoogleTest: exit ${status}, not 2 naming GoogleTest, or a report written:\n${out}\n${err}")
  endif()

elseif(CASE STREQUAL "wall-clock")
  need_kit()
  need_box()
  # A car whose constructor never returns: the kit ends each check after its own few
  # seconds, so that all of them take far longer than the 10 s the grader gives.
  file(MAKE_DIRECTORY "${WORK_DIR}/consegne/lenta")
  file(READ "${SOURCE_DIR}/automobile/automobile.cpp" car)
  string(REPLACE "#include \"automobile/automobile.hpp\"" "#include \"automobile.hpp\"" car "${car}")
  string(APPEND car "\n#include <unistd.h>\nnamespace { struct Ferma { Ferma() { for (;;) pause(); } } ferma; }\n")
  file(WRITE "${WORK_DIR}/consegne/lenta/automobile.cpp" "${car}")
  file(COPY "${SOURCE_DIR}/automobile/automobile.hpp" DESTINATION "${WORK_DIR}/consegne/lenta")
  file(READ "${SOURCE_DIR}/demo/main.cpp" main)
  string(REPLACE "#include \"automobile/automobile.hpp\"" "#include \"automobile.hpp\"" main "${main}")
  file(WRITE "${WORK_DIR}/consegne/lenta/main.cpp" "${main}")
  run(COMMAND "${grade}" --run-timeout 10 "${WORK_DIR}/consegne" "${WORK_DIR}/report"
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  skip_if_no_googletest()
  if(NOT status EQUAL 0)
    fail("--run-timeout 10: exit ${status}, not 0:\n${out}\n${err}")
  endif()
  expect_in("${WORK_DIR}/report/results.csv" "\"lenta\",tempo scaduto,"
    "a car that hangs in every check")
  expect_in("${WORK_DIR}/report/results.csv" ",i controlli hanno superato 10 s"
    "a car that hangs in every check")

else()
  fail("unknown case: ${CASE}")
endif()
