# The teacher's grader, exercise/grade, as a teacher runs it. Cases (-DCASE=...):
#   template-cache      empties the run's cache of the kit's template build
#                       (GRADE_TEMPLATE_CACHE), which the grading cases below fill once
#   fixtures-N          a shard of the fixtures' folder of every kind of submission (see
#                       make_submissions.cmake): every FIXTURES_SHARDS-th submission in
#                       name order, graded with -j 2 as a class's run: exit 0, nothing
#                       written outside the report folder; fixtures-1 builds the kit's
#                       template itself, the others copy it from the cache
#   fixtures            the shards' results merged into the class's report: results.csv
#                       equal to expected.csv (-DUPDATE=ON writes it), in the Italian
#                       order, a folder of logs per submission, no box that built the
#                       kit's judge again, and the escaping submission's first line
#                       saying that no escape worked
#   kit-cars-N, kit-cars  the same for the kit's own faulty cars, each a submission: the
#                       rules each fails as the kit's expected.tsv gives them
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
#                       line says so, and names the seed given with --seed
#   results-json        every results.json of the fixtures run is in the test runners'
#                       format, version 2 (read_result_json below refuses anything
#                       else); `--one` on a submission writes, twice, the same bytes as
#                       the class's run; --one's refusals
#   merge               --merge of a class run's result folders (each shard's) writes the
#                       same three reports, and the logs; a damaged, an unfinished and a missing result are
#                       each a row that says so
#   slurm               a Slurm cluster of one node, started for the test (with_slurm.sh),
#                       grades a few of the fixtures with --slurm: the merged table is the
#                       local run's, and a task cancelled with scancel has its row
#   rules-esercizio     --rules esercizio: the rules of that set checked, the others
#                       shown as excluded, in the table and on the page
#   no-bubblewrap       no bwrap on the PATH: exit 2, naming bubblewrap, nothing graded
#   no-cgroups          no cgroup-tools: the car graded all the same, and the reports'
#                       first line names the caps of the whole box that are missing
#   wall-clock          a car that hangs in every check, with --run-timeout 10: the box
#                       ended by the wall clock, "tempo scaduto" with its note
# Inputs: -DCASE=... -DSOURCE_DIR=the project -DWORK_DIR=a folder of the case's own
# -DFIXTURES_DIR=the fixtures case's WORK_DIR -DFIXTURES_SHARDS=N -DKIT_CARS_SHARDS=N
# -DTEMPLATE_CACHE=folder [-DCHROMIUM=program].
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../helpers.cmake")
require(CASE SOURCE_DIR WORK_DIR)
set(grade "${SOURCE_DIR}/exercise/grade")
# The seed of the fixtures' grading, given again to every run that must write its bytes.
set(seed 2026)
if(KIT_DIR)  # another kit than the project's, for the grader's own development
  list(APPEND grade --kit "${KIT_DIR}")
endif()
set(expected_csv "${CMAKE_CURRENT_LIST_DIR}/expected.csv")
# The report of the kit's cars, graded by grader.kit-cars beside the fixtures' run.
get_filename_component(kit_cars_report "${FIXTURES_DIR}/../grader.kit-cars/report" ABSOLUTE)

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

# Ends the script as skipped when, after need_box's own probe, the grader's boxes could
# not make the namespaces either, as their own uid (its one line says so).
macro(skip_if_box_refused)
  if(status EQUAL 2 AND err MATCHES "bubblewrap cannot make its namespaces here[^\n]*")
    skip("${CMAKE_MATCH_0}")
  endif()
endmacro()

# Runs exercise/grade with the words ARGS, in the environment ENV (NAME=VALUE each), its
# output in `out` and `err`, and fails, saying WHAT, unless it exits WANTED with standard
# error matching SAYS, the file KEEPS still there and, with NO_REPORT, no results.csv in
# the folder named last; where it was to exit 0, a box that this machine cannot make
# skips the test.
#   grade_expect(WANTED WHAT [SAYS regex] [KEEPS file] [NO_REPORT] [ENV NAME=VALUE...] ARGS word...)
macro(grade_expect wanted what)
  cmake_parse_arguments(grade_expect "NO_REPORT" "SAYS;KEEPS" "ENV;ARGS" ${ARGN})
  set(grade_expect_env)
  if(grade_expect_ENV)
    set(grade_expect_env ENV ${grade_expect_ENV})
  endif()
  run(${grade_expect_env} COMMAND "${grade}" ${grade_expect_ARGS} OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(${wanted} EQUAL 0)
    skip_if_box_refused()
  endif()
  if(NOT status EQUAL ${wanted})
    fail("${what}: exit ${status}, not ${wanted}:\n${out}\n${err}")
  elseif(grade_expect_SAYS AND NOT err MATCHES "${grade_expect_SAYS}")
    fail("${what}: exit ${status}, without saying \"${grade_expect_SAYS}\":\n${err}")
  elseif(grade_expect_KEEPS AND NOT EXISTS "${grade_expect_KEEPS}")
    fail("${what}: ${grade_expect_KEEPS} was removed:\n${err}")
  endif()
  if(grade_expect_NO_REPORT)
    list(GET grade_expect_ARGS -1 grade_expect_report)
    if(EXISTS "${grade_expect_report}/results.csv")
      fail("${what}: a report was written all the same, ${grade_expect_report}/results.csv:\n${out}\n${err}")
    endif()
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

# Writes in FOLDER the project's car with a constructor that never returns: the kit ends
# each check after its own few seconds, so that all of them take a minute or more.
function(hanging_car folder)
  file(MAKE_DIRECTORY "${folder}")
  file(READ "${SOURCE_DIR}/automobile/automobile.cpp" car)
  string(REPLACE "#include \"automobile/automobile.hpp\"" "#include \"automobile.hpp\"" car "${car}")
  string(APPEND car "\n#include <unistd.h>\nnamespace { struct Ferma { Ferma() { for (;;) pause(); } } ferma; }\n")
  file(WRITE "${folder}/automobile.cpp" "${car}")
  file(COPY "${SOURCE_DIR}/automobile/automobile.hpp" DESTINATION "${folder}")
  file(READ "${SOURCE_DIR}/demo/main.cpp" main)
  string(REPLACE "#include \"automobile/automobile.hpp\"" "#include \"automobile.hpp\"" main "${main}")
  file(WRITE "${folder}/main.cpp" "${main}")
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
# set, the rules it fails there, and in a fourth column those it fails in the grader
# where they differ) and its regole.tsv; their status column is left as "*", since the
# kit's messages give it.
function(kit_rows tsv out)
  set(rules)
  file(STRINGS "${SOURCE_DIR}/exercise/regole.tsv" lines ENCODING UTF-8)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(R[0-9]+)\t")
      list(APPEND rules ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(LENGTH rules checked)
  math(EXPR checked "${checked} - 1")  # the score counts the rules, not the compile step
  set(rows)
  file(STRINGS "${tsv}" lines ENCODING UTF-8)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^\t]+)\tprogetto\t([^\t]*)(\t(.*))?$")
      continue()
    endif()
    set(car "kit-${CMAKE_MATCH_1}")
    string(REPLACE " " ";" failed "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_3)
      string(REPLACE " " ";" failed "${CMAKE_MATCH_4}")
    endif()
    set(row "\"${car}\",*")
    set(passed 0)
    foreach(rule IN LISTS rules)
      if("R00" IN_LIST failed AND NOT rule STREQUAL "R00")
        string(APPEND row ",non eseguita")
      elseif(rule IN_LIST failed)
        string(APPEND row ",no")
      else()
        string(APPEND row ",sì")
        if(NOT rule STREQUAL "R00")
          math(EXPR passed "${passed} + 1")
        endif()
      endif()
    endforeach()
    list(APPEND rows "${row},${passed},${checked},*")
  endforeach()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

# Sorts the CSV rows in `variable` as a teacher expects, and as `sort` under an Italian
# locale would: by name, whatever its case and accents, spaces and dashes ignored.
function(sort_by_name variable)
  set(keyed)
  foreach(row IN LISTS ${variable})
    string(REGEX REPLACE "^\"([^\"]*)\".*" "\\1" key "${row}")
    string(TOLOWER "${key}" key)
    foreach(pair IN ITEMS "Ç;c" "ç;c" "Ü;u" "ü;u" "É;e" "é;e" "è;e" "à;a" "ò;o" "ù;u" "ì;i")
      list(GET pair 0 accented)
      list(GET pair 1 base)
      string(REPLACE "${accented}" "${base}" key "${key}")
    endforeach()
    string(REGEX REPLACE "[^a-z0-9]" "" key "${key}")
    list(APPEND keyed "${key}\t${row}")
  endforeach()
  list(SORT keyed)
  list(TRANSFORM keyed REPLACE "^[^\t]*\t" "")
  set(${variable} "${keyed}" PARENT_SCOPE)
endfunction()

# Fails unless each compile log LOG... (a result's compila.log) shows its box built only the
# submission's code, on the template's build of the kit's judge, never the judge again:
# expect_no_judge_build(LOG...)
function(expect_no_judge_build)
  foreach(log IN LISTS ARGN)
    file(READ "${log}" compiled)
    if(compiled MATCHES "Building CXX object [^\n]*giudice\\.dir")
      fail("a box built the kit's judge again, not from the template's build: ${log}")
    endif()
  endforeach()
endfunction()

# Sets `variable` to the result folders of the reports REPORT...: each submission's
# folder, in name order. result_folders(variable REPORT...)
function(result_folders variable)
  set(folders)
  foreach(report IN LISTS ARGN)
    file(GLOB entries LIST_DIRECTORIES true "${report}/*")
    foreach(entry IN LISTS entries)
      if(IS_DIRECTORY "${entry}")
        list(APPEND folders "${entry}")
      endif()
    endforeach()
  endforeach()
  set(${variable} "${folders}" PARENT_SCOPE)
endfunction()

# Reads the file results.json of the test runners' interface, version 2, and fails at
# anything else: a top-level object of version 2, a status of pass, fail or error (error
# with its message, the others with none), and its tests, each a name as the kit names
# its checks, a status, a message (none when it passed), an output of 500 bytes at most
# or none, and the calls (test_code). Sets `status` and `names` (the tests') in the caller.
function(read_result_json file)
  file(READ "${file}" json)
  string(JSON top ERROR_VARIABLE error TYPE "${json}")
  if(error OR NOT top STREQUAL "OBJECT")
    fail("${file} is not a JSON object: ${error}")
  endif()
  string(JSON keys LENGTH "${json}")
  set(members)
  math(EXPR last "${keys} - 1")
  foreach(k RANGE ${last})
    string(JSON key MEMBER "${json}" ${k})
    list(APPEND members "${key}")
  endforeach()
  list(SORT members)  # CMake gives them in name order
  if(NOT members STREQUAL "message;status;tests;version")
    fail("${file}: the members are ${members}, not version, status, message and tests")
  endif()
  string(JSON version GET "${json}" version)
  string(JSON type TYPE "${json}" version)
  string(JSON top_status GET "${json}" status)
  string(JSON message_type TYPE "${json}" message)
  if(NOT type STREQUAL "NUMBER" OR NOT version EQUAL 2)
    fail("${file}: version ${version} (${type}), not the number 2")
  endif()
  if(NOT top_status MATCHES "^(pass|fail|error)$")
    fail("${file}: status ${top_status}, not pass, fail or error")
  endif()
  if(top_status STREQUAL "error" AND NOT message_type STREQUAL "STRING")
    fail("${file}: an error without its message")
  elseif(NOT top_status STREQUAL "error" AND NOT message_type STREQUAL "NULL")
    fail("${file}: a message for status ${top_status}, which has none")
  endif()
  string(JSON type TYPE "${json}" tests)
  if(NOT type STREQUAL "ARRAY")
    fail("${file}: tests is a ${type}, not an array")
  endif()
  string(JSON count LENGTH "${json}" tests)
  set(names)
  set(failed 0)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(t RANGE ${last})
      string(JSON test GET "${json}" tests ${t})
      set(members)
      string(JSON keys LENGTH "${test}")
      math(EXPR last_key "${keys} - 1")
      foreach(k RANGE ${last_key})
        string(JSON key MEMBER "${test}" ${k})
        list(APPEND members "${key}")
      endforeach()
      list(SORT members)
      if(NOT members STREQUAL "message;name;output;status;test_code")
        fail("${file}: test ${t} has the members ${members}")
      endif()
      foreach(member IN ITEMS name status message output test_code)
        string(JSON ${member}_type TYPE "${test}" ${member})
        if(${member}_type STREQUAL "STRING")
          string(JSON ${member} GET "${test}" ${member})
        endif()
      endforeach()
      if(NOT name_type STREQUAL "STRING" OR NOT name MATCHES "^R[0-9][0-9]\\.[A-Za-z0-9_.-]+$")
        fail("${file}: test ${t} is not named as the kit names its checks: ${name}")
      endif()
      if(NOT status MATCHES "^(pass|fail|error)$")
        fail("${file}: ${name} has status ${status}")
      endif()
      if((status STREQUAL "pass") EQUAL (message_type STREQUAL "STRING"))
        fail("${file}: ${name} (${status}) has a message of type ${message_type}")
      endif()
      if(NOT test_code_type STREQUAL "STRING" OR NOT output_type MATCHES "^(STRING|NULL)$")
        fail("${file}: ${name}'s test_code is a ${test_code_type}, its output a ${output_type}")
      endif()
      if(output_type STREQUAL "STRING")
        string(LENGTH "${output}" length)
        if(length GREATER 500)
          fail("${file}: ${name}'s output has ${length} bytes, more than 500")
        endif()
      endif()
      if(NOT status STREQUAL "pass")
        set(failed 1)
      endif()
      list(APPEND names "${name}")
    endforeach()
  endif()
  if(top_status STREQUAL "pass" AND (failed OR count EQUAL 0))
    fail("${file}: status pass with a test that did not pass, or none")
  elseif(top_status STREQUAL "fail" AND NOT failed)
    fail("${file}: status fail with every test passed")
  endif()
  set(status "${top_status}" PARENT_SCOPE)
  set(names "${names}" PARENT_SCOPE)
endfunction()

# The rows of a results.csv, without its BOM and its header, each submission's status
# and note left out for the kit's cars (the kit's own words): csv_rows(FILE VARIABLE)
function(csv_rows file variable)
  file(READ "${file}" actual)
  string(REGEX REPLACE "\n$" "" actual "${actual}")
  string(REPLACE ";" "\\;" actual "${actual}")
  string(REPLACE "\n" ";" lines "${actual}")
  set(${variable} "${lines}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

if(CASE STREQUAL "template-cache")
  # The grading tests that follow fill it again, once: a template of an earlier run, made
  # by an earlier grader, is not reused.
  file(REMOVE_RECURSE "${TEMPLATE_CACHE}")

elseif(CASE MATCHES "^(fixtures|kit-cars)(-([0-9]+))?$")
  need_kit()
  set(shard "${CMAKE_MATCH_3}")
  set(whole "grader.${CMAKE_MATCH_1}")
  if(CMAKE_MATCH_1 STREQUAL "fixtures")
    set(part own)
    set(shards ${FIXTURES_SHARDS})
  else()
    set(part kit)
    set(shards ${KIT_CARS_SHARDS})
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
  # The reports of the class's shards.
  set(shard_reports)
  foreach(i RANGE 1 ${shards})
    get_filename_component(shard_dir "${FIXTURES_DIR}/../${whole}-${i}" ABSOLUTE)
    list(APPEND shard_reports "${shard_dir}/report")
  endforeach()

  if(shard)
    # A shard: a class's run on every SHARDS-th submission in name order, the entries that
    # are no submissions (.DS_Store, __MACOSX) left in each.
    need_box()
    if(part STREQUAL "own")
      find_tool(unzip PACKAGE unzip NAMES unzip)  # the grader lists and opens .zip archives
    endif()
    file(GLOB entries RELATIVE "${submissions}" "${submissions}/*")
    list(FILTER entries EXCLUDE REGEX "^(\\.|__MACOSX$)")
    list(SORT entries)
    set(index 0)
    foreach(entry IN LISTS entries)
      math(EXPR mine "${index} % ${shards} + 1")
      math(EXPR index "${index} + 1")
      if(NOT mine EQUAL shard)
        file(REMOVE_RECURSE "${submissions}/${entry}")
      endif()
    endforeach()
    # The kit's template is built here by the first shard of the fixtures, as a teacher's
    # run builds it, and copied from the run's cache by the others.
    set(cache "GRADE_TEMPLATE_CACHE=${TEMPLATE_CACHE}")
    if(CASE STREQUAL "fixtures-1")
      set(cache "GRADE_TEMPLATE_CACHE=")
    endif()
    file(GLOB_RECURSE before LIST_DIRECTORIES true "${submissions}/*")
    grade_expect(0 "exercise/grade on the shard" ENV TMPDIR=${scratch} "${cache}"
      ARGS -j 2 --seed ${seed} "${submissions}" "${report}")
    if(part STREQUAL "kit")
      return()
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
    return()
  endif()

  # The class's report: the shards' results merged, as a class's run writes its own
  # (grader.merge compares the two).
  foreach(shard_report IN LISTS shard_reports)
    if(NOT EXISTS "${shard_report}/results.csv")
      skip("no ${shard_report}/results.csv: a shard of ${whole} writes it, and was skipped or failed")
    endif()
  endforeach()
  result_folders(folders ${shard_reports})
  grade_expect(0 "--merge of the shards' results" ARGS --merge ${folders} "${report}")

  # Every box started from the kit's template, built once: none built the judge again.
  file(GLOB compile_logs "${report}/*/compila.log")
  expect_no_judge_build(${compile_logs})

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
  sort_by_name(rows)
  string(REPLACE ";" "\n" expected_text "${header};${rows}")
  string(REPLACE "\\\n" ";" expected_text "${expected_text}")

  # Where this machine gives no cgroup or tmpfs for a whole box (the first line of the
  # report names the caps missing, merged from the results), the notes of what those caps
  # held are not written.
  file(STRINGS "${report}/results.md" first LIMIT_COUNT 1)
  if(first MATCHES "SENZA I LIMITI DEL BOX INTERO")
    string(REGEX REPLACE ",\"?il box ha[^\n]*" "," expected_text "${expected_text}")
  endif()

  # The kit's cars: their status and note are the kit's words, not compared. The file
  # begins with UTF-8's BOM, for the spreadsheets that read no accents without it.
  file(READ "${report}/results.csv" bom LIMIT 3 HEX)
  if(NOT bom STREQUAL "efbbbf")
    fail("results.csv does not begin with UTF-8's BOM (ef bb bf) but with ${bom}")
  endif()
  file(READ "${report}/results.csv" actual OFFSET 3)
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
  if(first MATCHES "SENZA I LIMITI DEL BOX INTERO")
    string(REGEX REPLACE ",\"?il box ha[^\n]*" "," actual "${actual}")
  endif()
  if(UPDATE AND part STREQUAL "own")
    # This project's fixtures' rows, as the grader wrote them: the kit's cars are the kit's.
    file(READ "${report}/results.csv" written OFFSET 3)
    string(REGEX REPLACE "\n\"kit-[^\n]*" "" written "${written}")
    file(WRITE "${expected_csv}" "${written}")
    message("updated: ${expected_csv}")
  else()
    update_command(update CASE SOURCE_DIR WORK_DIR KIT_DIR FIXTURES_DIR FIXTURES_SHARDS KIT_CARS_SHARDS)
    expect_bytes("results.csv (${report}/results.csv, the kit's cars' status and note as *)"
      "${expected_text}\n" "${actual}" "${expected_csv}" TEXT UPDATE "${update}"
      HINT "The kit's cars' rows (kit-*) are made from the kit's expected.tsv, not read from it.")
  endif()

  if(part STREQUAL "kit")
    return()
  endif()

  # The order is the one of `sort` under an Italian locale, where the machine has it
  # (CI makes it_IT.UTF-8).
  execute_process(COMMAND locale -a OUTPUT_VARIABLE locales ERROR_QUIET)
  if(locales MATCHES "(^|\n)it_IT\\.(utf8|UTF-8)(\n|$)")
    set(names "")
    string(ASCII 226 129 160 word_joiner)  # U+2060, the CSV's guard against formulas
    set(rows_only "${actual_lines}")
    list(POP_FRONT rows_only)
    foreach(line IN LISTS rows_only)
      if(line MATCHES "^\"([^\"]*)\",")
        string(REPLACE "${word_joiner}" "" name "${CMAKE_MATCH_1}")
        string(APPEND names "${name}\n")
      endif()
    endforeach()
    file(WRITE "${WORK_DIR}/nomi.txt" "${names}")
    run(ENV LC_ALL=it_IT.UTF-8 COMMAND sort "${WORK_DIR}/nomi.txt" OUTPUT_VARIABLE sorted)
    if(NOT sorted STREQUAL names)
      expect_bytes("the rows' names, in the order of results.csv," "${sorted}" "${names}"
        "sort under it_IT.UTF-8" TEXT)
    endif()
  endif()

  # Every submission has its folder of logs, and every report was written.
  foreach(name IN ITEMS results.md results.html "Anna Maria Rossi/controlli" "-trattino/controlli.log"
      "Çelik Ünal/configura.log" vuota archivio-rotto)
    if(NOT EXISTS "${report}/${name}")
      fail("the report has no ${name}")
    endif()
  endforeach()
  file(STRINGS "${report}/results.md" first LIMIT_COUNT 1)
  if(NOT first MATCHES "regole progetto")
    fail("results.md's first line does not name the rules set: ${first}")
  endif()

  # The escaping submission's first line: no escape worked (each shard checks that
  # nothing reached outside its boxes).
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
  list(FILTER entries EXCLUDE REGEX "^(\\.|__MACOSX$)")  # no submissions, as classes hand them in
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
  # The page's layout on a teacher's screen, with a class of forty and more (the fixtures
  # and the kit's cars, graded apart, merged into one page) and its name of 200
  # characters, measured by a script in a copy of the page: every column in view, the
  # long name wrapped, the header row in view with the table scrolled to its end, and a
  # message opened without widening the table.
  result_folders(folders "${FIXTURES_DIR}/report" "${kit_cars_report}")
  grade_expect(0 "--merge of the fixtures and the kit's cars" ARGS --merge ${folders} "${WORK_DIR}/classe")
  set(page "${WORK_DIR}/classe/results.html")
  set(probe [=[
<script>
window.addEventListener('load', () => {
  const box = document.querySelector('.tabella');
  const table = document.querySelector('#risultati');
  const heads = [...table.querySelectorAll('thead th')];
  const edge = box.getBoundingClientRect().left + box.clientWidth + 1;
  const hidden = heads.filter(h => h.getBoundingClientRect().right > edge).map(h => h.textContent);
  const names = [...table.querySelectorAll('tbody th')];
  const longest = Math.max(...names.map(n => n.getBoundingClientRect().width));
  box.scrollTop = box.scrollHeight;
  const header = Math.abs(heads[0].getBoundingClientRect().top - box.getBoundingClientRect().top) < 2;
  const width = table.getBoundingClientRect().width;
  const widened = [...table.querySelectorAll('td.fail details')].filter(d => {
    d.open = true;
    const wider = table.getBoundingClientRect().width > width + 0.5;
    d.open = false;
    return wider;
  }).length;
  document.title = JSON.stringify({hidden: hidden.join(' '), longest, header, widened, rows: names.length});
});
</script>
]=])
  file(READ "${page}" html)
  string(REPLACE "\n" " " probe "${probe}")
  string(REPLACE "</body>" "${probe}</body>" html "${html}")
  file(WRITE "${WORK_DIR}/layout.html" "${html}")
  run(COMMAND "${chromium}" ${flags} --window-size=1366,900 --dump-dom "file://${WORK_DIR}/layout.html"
    OUTPUT_VARIABLE dom ERROR_VARIABLE log TIMEOUT 120)
  if(NOT dom MATCHES "<title>({[^<]*})</title>")
    fail("the page's layout was not measured (the script in ${WORK_DIR}/layout.html):\n${log}")
  endif()
  string(REPLACE "&quot;" "\"" layout "${CMAKE_MATCH_1}")
  string(JSON hidden GET "${layout}" hidden)
  string(JSON longest GET "${layout}" longest)
  string(JSON header GET "${layout}" header)
  string(JSON widened GET "${layout}" widened)
  string(JSON rows GET "${layout}" rows)
  if(rows LESS 40 OR NOT hidden STREQUAL "" OR longest GREATER 250 OR NOT header OR widened GREATER 0)
    fail("the page at 1366 by 900, with ${rows} rows, hides the columns \"${hidden}\", has a name ${longest} px wide, "
      "the header row in view at the end: ${header}, and ${widened} messages that widen the table when opened")
  endif()
  run(COMMAND "${chromium}" ${flags} "--screenshot=${FIXTURES_DIR}/report/results.png"
    --window-size=1366,900 "file://${page}" OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)

elseif(CASE STREQUAL "no-such-folder")
  grade_expect(2 "a missing folder" SAYS "no such folder" ARGS "${WORK_DIR}/nessuna" "${WORK_DIR}/report")

elseif(CASE STREQUAL "not-a-report")
  need_kit()
  file(MAKE_DIRECTORY "${WORK_DIR}/consegne" "${WORK_DIR}/altro")
  file(WRITE "${WORK_DIR}/altro/tesi.txt" "da non perdere\n")
  grade_expect(2 "a report folder of other files" SAYS "not empty" KEEPS "${WORK_DIR}/altro/tesi.txt"
    ARGS --no-sandbox "${WORK_DIR}/consegne" "${WORK_DIR}/altro")

elseif(CASE STREQUAL "submissions-in-report")
  need_kit()
  # A report folder of an earlier run, which grade empties, that holds the submissions.
  file(WRITE "${WORK_DIR}/report/.grade-report" "")
  file(WRITE "${WORK_DIR}/report/consegne/anna/main.cpp" "int main() {}\n")
  grade_expect(2 "submissions inside the report folder" SAYS "inside the report folder"
    KEEPS "${WORK_DIR}/report/consegne/anna/main.cpp"
    ARGS --no-sandbox "${WORK_DIR}/report/consegne" "${WORK_DIR}/report")

elseif(CASE STREQUAL "box-cannot-start")
  need_kit()
  # A bubblewrap that cannot make its namespaces, as in a container without them.
  file(MAKE_DIRECTORY "${WORK_DIR}/bin" "${WORK_DIR}/consegne/anna")
  file(WRITE "${WORK_DIR}/bin/bwrap"
    "#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n")
  file(CHMOD "${WORK_DIR}/bin/bwrap" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  grade_expect(2 "a box that cannot start" SAYS "--no-sandbox" NO_REPORT
    ENV "PATH=${WORK_DIR}/bin:$ENV{PATH}" ARGS "${WORK_DIR}/consegne" "${WORK_DIR}/report")

elseif(CASE STREQUAL "no-sandbox")
  need_kit()
  file(MAKE_DIRECTORY "${WORK_DIR}/consegne/progetto")
  file(COPY "${SOURCE_DIR}/automobile" "${SOURCE_DIR}/demo" DESTINATION "${WORK_DIR}/consegne/progetto")
  grade_expect(0 "--no-sandbox" ARGS --no-sandbox --seed 12345 "${WORK_DIR}/consegne" "${WORK_DIR}/report")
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
  expect_in("${WORK_DIR}/report/results.md" ", seme 12345 (" "the seed given, on results.md's first line")

elseif(CASE STREQUAL "results-json")
  need_kit()
  need_box()
  find_tool(unzip PACKAGE unzip NAMES unzip)
  set(report "${FIXTURES_DIR}/report")
  if(NOT EXISTS "${report}/results.csv")
    skip("no ${report}/results.csv: grader.fixtures writes it, and was skipped or failed")
  endif()
  # Every submission's result, in the format; each rule of the kit a test by its name:
  # the fixtures' and the kit's cars', graded by grader.kit-cars beside them.
  set(kit_cars "${FIXTURES_DIR}/../grader.kit-cars")
  if(NOT EXISTS "${kit_cars_report}/results.csv")
    skip("no ${kit_cars_report}/results.csv: grader.kit-cars writes it, and was skipped or failed")
  endif()
  foreach(run IN ITEMS "${FIXTURES_DIR}" "${kit_cars}")
    file(GLOB results "${run}/report/*/results.json")
    file(GLOB entries RELATIVE "${run}/consegne" "${run}/consegne/*")
    list(FILTER entries EXCLUDE REGEX "^(\\.|__MACOSX$)")
    list(LENGTH results found)
    list(LENGTH entries graded)
    if(NOT found EQUAL graded)
      fail("${found} results.json in ${run}/report for ${graded} submissions")
    endif()
    foreach(result IN LISTS results)
      read_result_json("${result}")
      # The same submission, the same bytes: no date, and no path of the grader's (its
      # scratch, its report; a path that a submission names is its own).
      file(READ "${result}" json)
      string(FIND "${json}" "${run}/report" path_at)
      if(json MATCHES "20[0-9][0-9]-[01][0-9]-[0-3][0-9]|/grade\\.[A-Za-z0-9]+/" OR NOT path_at EQUAL -1)
        fail("${result} holds a date or a path of the grader's")
      endif()
      get_filename_component(folder "${result}" DIRECTORY)
      get_filename_component(folder "${folder}" NAME)
      set(cases_of_${status} "${cases_of_${status}};${folder}")
      if(folder STREQUAL "kit-starter" AND NOT "R05.SetSerbatoio.serbatoio-pieno" IN_LIST names)
        fail("${result} has no test named R05.SetSerbatoio.serbatoio-pieno: ${names}")
      endif()
    endforeach()
  endforeach()
  foreach(pair IN ITEMS "progetto;pass" "kit-starter;fail" "non-compila;fail" "vuota;error"
      "archivio-rotto;error" "file-enorme;error")
    list(GET pair 0 folder)
    list(GET pair 1 wanted)
    if(NOT "${folder}" IN_LIST cases_of_${wanted})
      fail("${folder}'s results.json has not the status ${wanted}")
    endif()
  endforeach()
  # A failing test's message is the kit's, with the calls as its test_code.
  file(READ "${kit_cars_report}/kit-starter/results.json" json)
  string(JSON message GET "${json}" tests 3 message)
  string(JSON code GET "${json}" tests 3 test_code)
  if(NOT message MATCHES "^Regole: progetto\nR03 " OR NOT code MATCHES "SetSerbatoio\\([0-9]+\\);$")
    fail("kit-starter's R03 has not the kit's message and its calls:\n${message}\n--\n${code}")
  endif()

  # --one, twice on each of a few submissions, writes the class run's bytes.
  foreach(entry IN ITEMS "${kit_cars}/consegne/kit-starter" "${FIXTURES_DIR}/consegne/vuota"
      "${FIXTURES_DIR}/consegne/archivio-rotto.zip")
    get_filename_component(folder "${entry}" NAME)
    get_filename_component(run "${entry}" DIRECTORY)
    get_filename_component(run "${run}" DIRECTORY)
    string(REGEX REPLACE "\\.zip$" "" folder "${folder}")
    foreach(round IN ITEMS 1 2)
      grade_expect(0 "--one ${entry}" ENV "GRADE_TEMPLATE_CACHE=${TEMPLATE_CACHE}"
        ARGS --one --seed ${seed} "${entry}" "${WORK_DIR}/${folder}")
      # Its box copies the template that an earlier run left in the cache.
      if(EXISTS "${WORK_DIR}/${folder}/compila.log")
        expect_no_judge_build("${WORK_DIR}/${folder}/compila.log")
      endif()
      file(READ "${WORK_DIR}/${folder}/results.json" one)
      file(READ "${run}/report/${folder}/results.json" class)
      if(NOT one STREQUAL class)
        fail("--one ${entry}, run ${round}, wrote another results.json than the class's run: "
          "compare ${WORK_DIR}/${folder}/results.json with ${run}/report/${folder}/results.json")
      endif()
    endforeach()
  endforeach()
  # --one's refusals: no such submission, a result folder of other files.
  grade_expect(2 "--one of a missing submission" SAYS "no such submission"
    ARGS --one "${WORK_DIR}/nessuna" "${WORK_DIR}/r")
  file(WRITE "${WORK_DIR}/altro/tesi.txt" "da non perdere\n")
  grade_expect(2 "--one into a folder of other files" KEEPS "${WORK_DIR}/altro/tesi.txt"
    ARGS --one "${FIXTURES_DIR}/consegne/vuota" "${WORK_DIR}/altro")

elseif(CASE STREQUAL "merge")
  need_kit()
  set(report "${FIXTURES_DIR}/report")
  if(NOT EXISTS "${report}/results.csv")
    skip("no ${report}/results.csv: grader.fixtures writes it, and was skipped or failed")
  endif()
  # Each class run's result folders, merged in another order, make the same reports: the
  # runs of the fixtures' shards, each a class's.
  set(class_reports)
  foreach(i RANGE 1 ${FIXTURES_SHARDS})
    list(APPEND class_reports "${FIXTURES_DIR}-${i}/report")
  endforeach()
  foreach(class_report IN LISTS class_reports)
    result_folders(folders "${class_report}")
    list(REVERSE folders)
    file(REMOVE_RECURSE "${WORK_DIR}/unione")
    grade_expect(0 "--merge of ${class_report}'s results" ARGS --merge ${folders} "${WORK_DIR}/unione")
    foreach(name IN ITEMS results.csv results.md results.html)
      file(READ "${class_report}/${name}" class)
      file(READ "${WORK_DIR}/unione/${name}" merged)
      if(NOT class STREQUAL merged)
        expect_bytes("--merge's ${name} (${WORK_DIR}/unione)" "${class}" "${merged}"
          "the class run's, ${class_report}/${name}" TEXT)
      endif()
    endforeach()
  endforeach()
  # The class's report, their merge, holds the logs.
  foreach(name IN ITEMS "Anna Maria Rossi/controlli/R01.MostraStato.auto-nuova.txt" "Çelik Ünal/compila.log")
    if(NOT EXISTS "${report}/${name}")
      fail("--merge wrote no ${name} into ${report}")
    endif()
  endforeach()

  # A damaged result (no last line), one whose results.json is gone, a folder that does
  # not exist, and one that a Slurm task left: each a row that says so.
  foreach(folder IN ITEMS progetto avvolta vuota)
    file(COPY "${report}/${folder}" DESTINATION "${WORK_DIR}/risultati")
  endforeach()
  file(STRINGS "${WORK_DIR}/risultati/progetto/riga.tsv" lines ENCODING UTF-8)
  list(POP_BACK lines)
  list(JOIN lines "\n" lines)
  file(WRITE "${WORK_DIR}/risultati/progetto/riga.tsv" "${lines}\n")
  file(REMOVE "${WORK_DIR}/risultati/avvolta/results.json")
  file(MAKE_DIRECTORY "${WORK_DIR}/risultati/7")
  file(WRITE "${WORK_DIR}/risultati/7/consegna" "Mario Bianchi.zip\n")
  file(WRITE "${WORK_DIR}/risultati/7/stato-job" "TIMEOUT\n")
  grade_expect(0 "--merge of damaged results" ARGS --merge "${WORK_DIR}/risultati/progetto"
    "${WORK_DIR}/risultati/avvolta" "${WORK_DIR}/risultati/vuota" "${WORK_DIR}/risultati/nessuno"
    "${WORK_DIR}/risultati/7" "${WORK_DIR}/danni")
  csv_rows("${WORK_DIR}/danni/results.csv" rows)
  list(LENGTH rows count)
  if(NOT count EQUAL 6)
    fail("--merge of five results wrote ${count} lines, not a header and five rows:\n${rows}")
  endif()
  foreach(row IN ITEMS
      "\"avvolta\",non valutata,.*,manca il risultato \\(results.json\\)$"
      "\"Mario Bianchi\",non valutata,.*,il job è finito con TIMEOUT \\(tempo del job scaduto\\)$"
      "\"nessuno\",non valutata,.*,manca la cartella del risultato$"
      "\"progetto\",non valutata,.*,il risultato è danneggiato \\(riga.tsv\\)$"
      "\"vuota\",cartella vuota,")
    list(FIND rows "" unused)
    set(found 0)
    foreach(line IN LISTS rows)
      if(line MATCHES "^${row}")
        set(found 1)
      endif()
    endforeach()
    if(NOT found)
      string(REPLACE ";" "\n" shown "${rows}")
      fail("--merge of damaged results has no row ${row}:\n${shown}")
    endif()
  endforeach()

elseif(CASE STREQUAL "slurm")
  need_kit()
  need_box()
  find_tool(unzip PACKAGE unzip NAMES unzip)
  foreach(tool IN ITEMS slurmctld slurmd)
    find_tool(${tool} PACKAGE ${tool} NAMES ${tool})
  endforeach()
  find_tool(sbatch PACKAGE slurm-client NAMES sbatch)
  find_tool(munged PACKAGE munge NAMES munged)
  set(report "${FIXTURES_DIR}/report")
  if(NOT EXISTS "${report}/results.csv")
    skip("no ${report}/results.csv: grader.fixtures writes it, and was skipped or failed")
  endif()
  # A few of the fixtures, of every outcome, and one whose task is cancelled while it
  # runs: named as the fixtures' "dorme", it is a car that hangs in every check, so that
  # its task runs for a minute or more, however loaded the machine, and cannot end
  # before it is cancelled (the fixture's own "dorme" ends after the kit's few seconds).
  set(class "${WORK_DIR}/consegne")
  foreach(entry IN ITEMS progetto evade non-compila vuota archivio-rotto.zip "Çelik Ünal.tar.gz")
    file(COPY "${FIXTURES_DIR}/consegne/${entry}" DESTINATION "${class}")
  endforeach()
  hanging_car("${class}/dorme")
  # The task of "dorme" is cancelled as soon as it runs: its number is its line in the
  # list of submissions that the grader hands the tasks.
  set(script [=[
set -u
"$1" --slurm --seed "$4" "$2" "$3" &
grade=$!
task=""
for ((i = 0; i < 600; i++)); do
  if [[ -z $task && -s $3/.slurm/consegne ]]; then
    task=$(tr '\0' '\n' <"$3/.slurm/consegne" | grep -n '/dorme$' | cut -d: -f1)
    task=$((task - 1))
  fi
  job=$(squeue -h -r -n grade -t RUNNING -o '%i' | grep "_$task\$" | head -n 1)
  [[ -n $task && -n $job ]] && { scancel "$job"; echo "cancelled $job" >&2; break; }
  sleep 0.2
done
wait "$grade"
]=])
  file(WRITE "${WORK_DIR}/run.sh" "${script}")
  run(ENV GRADE_SLURM_POLL=0.5 "GRADE_TEMPLATE_CACHE=${TEMPLATE_CACHE}" COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/with_slurm.sh" "${WORK_DIR}/slurm"
    bash "${WORK_DIR}/run.sh" "${grade}" "${class}" "${WORK_DIR}/report" ${seed}
    OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 900)
  if(NOT status EQUAL 0)
    fail("grade --slurm on a cluster of one node exited ${status}, not 0:\n${out}\n${err}")
  endif()
  if(NOT err MATCHES "7/7 task")
    fail("grade --slurm did not show its tasks done:\n${err}")
  endif()
  # Slurm's table is the local run's, row by row, but for the task cancelled.
  csv_rows("${WORK_DIR}/report/results.csv" slurm_rows)
  csv_rows("${report}/results.csv" local_rows)
  list(GET local_rows 0 header)
  set(expected "${header}")
  foreach(line IN LISTS local_rows)
    if(line MATCHES "^\"(progetto|evade|non-compila|vuota|archivio-rotto|Çelik Ünal)\",")
      list(APPEND expected "${line}")
    elseif(line MATCHES "^\"dorme\",")
      list(APPEND expected "*")
    endif()
  endforeach()
  set(actual)
  foreach(line IN LISTS slurm_rows)
    if(line MATCHES "^\"dorme\",non valutata,.*,il job è finito con CANCELLED")
      set(line "*")
    endif()
    list(APPEND actual "${line}")
  endforeach()
  string(REPLACE ";" "\n" expected "${expected}")
  string(REPLACE ";" "\n" actual "${actual}")
  expect_bytes("--slurm's results.csv (${WORK_DIR}/report, the cancelled task's row as *)"
    "${expected}" "${actual}" "the local run's, ${report}/results.csv" TEXT)

elseif(CASE STREQUAL "rules-esercizio")
  need_kit()
  file(MAKE_DIRECTORY "${WORK_DIR}/consegne/progetto")
  file(COPY "${SOURCE_DIR}/automobile" "${SOURCE_DIR}/demo" DESTINATION "${WORK_DIR}/consegne/progetto")
  grade_expect(0 "--rules esercizio" ARGS --no-sandbox --rules esercizio "${WORK_DIR}/consegne" "${WORK_DIR}/report")
  # The project's car under esercizio: every rule of the set passed, those of progetto
  # alone excluded, as regole.tsv gives them.
  set(row "\"progetto\",tutte superate")
  set(passed 0)
  set(checked 0)
  file(STRINGS "${SOURCE_DIR}/exercise/regole.tsv" lines ENCODING UTF-8)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(R[0-9]+)\t[^\t]*\t([^\t]+)")
      if(CMAKE_MATCH_2 STREQUAL "progetto")
        string(APPEND row ",esclusa")
      else()
        string(APPEND row ",sì")
        if(NOT CMAKE_MATCH_1 STREQUAL "R00")  # the score counts the rules, not the compile step
          math(EXPR checked "${checked} + 1")
        endif()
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
  math(EXPR cells "${checked} + 1")  # and the compile step's, a column of its own
  if(NOT shown EQUAL cells OR excluded EQUAL 0)
    fail("results.html shows ${shown} cells passed and ${excluded} excluded, not the ${checked} rules of esercizio and the compile step passed")
  endif()

elseif(CASE STREQUAL "no-bubblewrap")
  need_kit()
  file(MAKE_DIRECTORY "${WORK_DIR}/consegne/anna")
  file(COPY "${SOURCE_DIR}/automobile" "${SOURCE_DIR}/demo" DESTINATION "${WORK_DIR}/consegne/anna")
  path_without(bwrap)
  grade_expect(2 "no bubblewrap" SAYS "bubblewrap is missing" NO_REPORT ENV "PATH=${path}"
    ARGS "${WORK_DIR}/consegne" "${WORK_DIR}/report")

elseif(CASE STREQUAL "no-cgroups")
  need_kit()
  file(MAKE_DIRECTORY "${WORK_DIR}/consegne/progetto")
  file(COPY "${SOURCE_DIR}/automobile" "${SOURCE_DIR}/demo" DESTINATION "${WORK_DIR}/consegne/progetto")
  path_without(cgcreate cgexec cgset cgget cgdelete)
  grade_expect(0 "without cgroup-tools" ENV "PATH=${path}"
    ARGS --no-sandbox "${WORK_DIR}/consegne" "${WORK_DIR}/report")
  file(STRINGS "${WORK_DIR}/report/results.md" first LIMIT_COUNT 1 ENCODING UTF-8)
  if(NOT first MATCHES "SENZA I LIMITI DEL BOX INTERO: memoria del box, processi del box, CPU del box")
    fail("without cgroup-tools, results.md's first line does not name the caps missing: ${first}")
  endif()
  # A merge of its result, as a Slurm run makes, names the same caps.
  grade_expect(0 "--merge of a result graded without cgroup-tools"
    ARGS --merge "${WORK_DIR}/report/progetto" "${WORK_DIR}/unione")
  file(STRINGS "${WORK_DIR}/unione/results.md" merged LIMIT_COUNT 1 ENCODING UTF-8)
  string(REGEX REPLACE " \\([0-9: UTC-]+\\)$" "" merged "${merged}")
  string(REGEX REPLACE " \\([0-9: UTC-]+\\)$" "" first "${first}")
  if(NOT merged STREQUAL first)
    fail("--merge's results.md begins with\n  ${merged}\nnot as the class's run did:\n  ${first}")
  endif()
  expect_in("${WORK_DIR}/report/results.csv" "\"progetto\",tutte superate" "the project's own car, without the box's caps")

elseif(CASE STREQUAL "wall-clock")
  need_kit()
  need_box()
  hanging_car("${WORK_DIR}/consegne/lenta")
  grade_expect(0 "--run-timeout 10" ENV "GRADE_TEMPLATE_CACHE=${TEMPLATE_CACHE}"
    ARGS --run-timeout 10 "${WORK_DIR}/consegne" "${WORK_DIR}/report")
  expect_in("${WORK_DIR}/report/results.csv" "\"lenta\",tempo scaduto,"
    "a car that hangs in every check")
  expect_in("${WORK_DIR}/report/results.csv" ",i controlli hanno superato 10 s"
    "a car that hangs in every check")

else()
  fail("unknown case: ${CASE}")
endif()
