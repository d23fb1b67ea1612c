# Runs the kit on one car, as a learner does, and checks that exactly the rules named
# fail, each with its own message.
#   cmake -DCASE=NAME -DKIT=exercise -DSOLUTION=DIR -DRULES=progetto|esercizio
#         -DBUILD_DIR=DIR -DFAILS=R01 R02|-|R00 [-DSHOWS=REGEX] [-DGENERATOR=NAME]
#         [-DCOMPILER=FILE] [-DHIDES=REGEX] [-DTWICE=ON] [-DPROGRAMS=DIR] [-DCOMPILED=DIR]
#         [-DTIMEOUT=SECONDS] [-DCHILD=FILE] [-DBUILT=ON]
#         -DRULES_FILE=regole.tsv -P check_car.cmake
# FAILS lists the rules that must fail (space-separated; "-" for none; R00 alone for a
# car that does not compile, whose other rules must then be not run). Every failing
# check's output must start with "Regole: RULES" and its rule's line from regole.tsv,
# and, when SHOWS is given, a check's output (a failure, or a passing check's note of
# the form it found) must show what SHOWS matches. A rule that the set does not check
# must be disabled. No check's output may show what HIDES matches (a hint that would
# blame the wrong bug). With TWICE, ctest runs a second time, with other values drawn,
# and must fail the same rules. CHILD, a file in BUILD_DIR, is where the car's program
# writes the pid of a child it starts, which must have ended once the checks have ended.
# BUILD_DIR is kept between runs, so that a second run only rebuilds what changed. With BUILT, the configure and the build are those that the project's build
# ran (build_car.cmake, with the same arguments), and this script only reads what they
# printed; PROGRAMS, COMPILED and TIMEOUT are build_car.cmake's, for a run without BUILT.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../helpers.cmake")
include("${KIT}/cmake/rules.cmake")
kit_read_rules("${RULES_FILE}")

# The configure and the build: the project's build ran them (build_car.cmake) when BUILT
# is ON; run here otherwise. Either way their records are checked here.
set(record "${BUILD_DIR}/kit-build")
if(NOT BUILT)
  run(COMMAND "${CMAKE_COMMAND}" "-DKIT=${KIT}" "-DSOLUTION=${SOLUTION}" "-DRULES=${RULES}"
    "-DBUILD_DIR=${BUILD_DIR}" "-DPROGRAMS=${PROGRAMS}" "-DCOMPILED=${COMPILED}"
    "-DTIMEOUT=${TIMEOUT}" "-DGENERATOR=${GENERATOR}"
    "-DCOMPILER=${COMPILER}" -P "${CMAKE_CURRENT_LIST_DIR}/build_car.cmake")
  expect_status("${status}" 0)
elseif(NOT EXISTS "${record}/configure.status")
  fail("the kit was not built on ${SOLUTION}: run the project's build first "
    "(cmake --build on the build folder), which builds the kit on every car")
endif()
# The kit's commands, as fail() shows them: a learner's three commands on this car.
set(kit_commands "cmake -S ${KIT} -B ${BUILD_DIR} -DAUTOMOBILE_SOLUTION=${SOLUTION} -DAUTOMOBILE_RULES=${RULES} && cmake --build ${BUILD_DIR} && ctest --test-dir ${BUILD_DIR} --output-on-failure")
set(command_line "${kit_commands}")
file(READ "${record}/configure.out" out)
file(READ "${record}/configure.err" err)
file(READ "${record}/configure.status" status)
expect_status("${status}" 0)
if(NOT out MATCHES "Regole: ${RULES}\n")
  fail("the configure does not name the set of rules ${RULES}" "${out}")
endif()
file(READ "${record}/build.out" out)
file(READ "${record}/build.status" status)
if(NOT status EQUAL 0)
  fail("the build failed, and only the kit's own faults may fail it" "${out}")
endif()
set(outputs "")  # every check's output, passing checks' notes included
set(problems)
set(rounds 1)
if(TWICE)
  set(rounds 2)
endif()
foreach(round RANGE 1 ${rounds})
  set(junit "${BUILD_DIR}/risultati.xml")
  file(REMOVE "${junit}")
  if(CHILD)
    file(REMOVE "${BUILD_DIR}/${CHILD}")  # an earlier run's child is not this run's
  endif()
  run(COMMAND "${CMAKE_COMMAND}" -E env CTEST_PARALLEL_LEVEL=2 "${CMAKE_CTEST_COMMAND}" --test-dir "${BUILD_DIR}"
    --output-junit "${junit}" OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT EXISTS "${junit}")
    fail("ctest wrote no results" "${out}${err}")
  endif()

  # The results: each test's name, status and output, from ctest's JUnit file, read one
  # testcase element after another (as text: an output may hold any character).
  file(READ "${junit}" xml)
  set(failed)
  set(not_run)
  while(TRUE)
    string(FIND "${xml}" "<testcase name=\"" start)
    string(FIND "${xml}" "</testcase>" end)
    if(start EQUAL -1 OR end EQUAL -1)
      break()
    endif()
    math(EXPR length "${end} - ${start}")
    string(SUBSTRING "${xml}" ${start} ${length} case)
    math(EXPR end "${end} + 11")
    string(SUBSTRING "${xml}" ${end} -1 xml)
    if(NOT case MATCHES "^<testcase name=\"(R[0-9][0-9])\\.[^\"]*\"[^>]*status=\"([a-z]*)\"")
      continue()
    endif()
    set(rule ${CMAKE_MATCH_1})
    set(state ${CMAKE_MATCH_2})
    set(output "")
    string(FIND "${case}" "<system-out>" from)
    string(FIND "${case}" "</system-out>" to)
    if(NOT from EQUAL -1 AND NOT to EQUAL -1)
      math(EXPR from "${from} + 12")
      math(EXPR length "${to} - ${from}")
      string(SUBSTRING "${case}" ${from} ${length} output)
    endif()
    foreach(entity IN ITEMS lt gt quot apos amp)
      set(character_lt "<")
      set(character_gt ">")
      set(character_quot "\"")
      set(character_apos "'")
      set(character_amp "&")
      string(REPLACE "&${entity};" "${character_${entity}}" output "${output}")
    endforeach()
    string(APPEND outputs "${output}")
    if(state STREQUAL "fail")
      list(APPEND failed ${rule})
      set(header "Regole: ${RULES}\n${rule} ${kit_rule_${rule}_name}: ${kit_rule_${rule}_it}\n")
      string(FIND "${output}" "${header}" at)
      if(NOT at EQUAL 0)
        list(APPEND problems "${rule}'s output does not start with its set and rule:\n${output}")
      endif()
    elseif(state STREQUAL "notrun")
      list(APPEND not_run ${rule})
    elseif(state STREQUAL "disabled")
      if(NOT (kit_rule_${rule}_sets STREQUAL "progetto" AND RULES STREQUAL "esercizio"))
        list(APPEND problems "${rule} is disabled, though the set ${RULES} checks it")
      endif()
    endif()
  endwhile()

  # The car's child, which the kit ends with the program: no process of a check outlives it.
  if(CHILD)
    set(pid "")
    if(EXISTS "${BUILD_DIR}/${CHILD}")
      file(STRINGS "${BUILD_DIR}/${CHILD}" pid LIMIT_COUNT 1)
    endif()
    if(NOT pid MATCHES "^[1-9][0-9]*$")
      list(APPEND problems "the car's program wrote no child's pid to ${BUILD_DIR}/${CHILD}: '${pid}'")
    else()
      # The shell's own kill: a system may have no kill program.
      execute_process(COMMAND /bin/sh -c "kill -0 \"$0\"" ${pid} RESULT_VARIABLE gone
        OUTPUT_QUIET ERROR_QUIET)
      if(gone EQUAL 0)
        execute_process(COMMAND /bin/sh -c "kill -KILL \"$0\"" ${pid} OUTPUT_QUIET ERROR_QUIET)
        list(APPEND problems
          "the child ${pid} that the car's program started (${CHILD}) still ran after the checks had ended (killed here)")
      endif()
    endif()
  endif()

  if(round EQUAL 1)
    set(first_failed "${failed}")
  elseif(NOT "${failed}" STREQUAL "${first_failed}")
    list(JOIN failed " " failed_shown)
    list(JOIN first_failed " " first_shown)
    list(APPEND problems "a second run failed '${failed_shown}', the first '${first_shown}'")
  endif()
endforeach()

string(REPLACE " " ";" wanted "${FAILS}")
if(wanted STREQUAL "-")
  set(wanted)
endif()
list(JOIN failed " " failed_shown)
if(NOT "${failed}" STREQUAL "${wanted}")
  list(APPEND problems "failed: '${failed_shown}', expected to fail: '${FAILS}'")
endif()
if(SHOWS AND NOT outputs MATCHES "${SHOWS}")
  list(APPEND problems "no check shows '${SHOWS}':\n${outputs}")
endif()
if(HIDES AND outputs MATCHES "${HIDES}")
  list(APPEND problems "a check shows '${HIDES}':\n${outputs}")
endif()
if(wanted STREQUAL "R00")
  list(LENGTH kit_rules rules_count)
  list(LENGTH not_run not_run_count)
  math(EXPR others "${rules_count} - 1")
  if(RULES STREQUAL "esercizio")
    math(EXPR others "${others} - 1")  # the disabled rule
  endif()
  if(NOT not_run_count EQUAL others)
    list(APPEND problems "R00 failed, but not every other rule was reported not run: '${not_run}'")
  endif()
endif()
if(problems)
  set(command_line "${kit_commands}")
  fail("the kit on ${SOLUTION} under ${RULES}" ${problems})
endif()
