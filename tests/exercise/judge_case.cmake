# The judge's verdict on one folder of observations, as a check's caller hands them to it
# (a file the car's run could have written, and how the run ended), against the verdict
# document beside them:
#   tests/exercise/judge/CASE/arguments          the judge's own options, one a line
#                                                (--regola, --seme, --fine, ...)
#   tests/exercise/judge/CASE/observations.txt   the observations
#   tests/exercise/judge/CASE/observations2.txt  a second run's, when there is one
#   tests/exercise/judge/CASE/verdict.json       the document the judge must write
# The judge must exit 0 on a pass and 1 on a failure, never 2 (a file the car could
# write fails a rule, it never stops the judging); its document must be valid JSON, byte
# for byte verdict.json; and what it prints must be the document's message.
#   cmake -DCASE=NAME -DKIT=exercise -DPROGRAMS=DIR -DWORK_DIR=DIR [-DUPDATE=ON]
#         -P judge_case.cmake
# PROGRAMS: where the project's build built the kit's judge. -DUPDATE=ON rewrites
# verdict.json from what the judge wrote (read it before committing it).
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../helpers.cmake")
require(CASE KIT PROGRAMS WORK_DIR)

set(folder "${CMAKE_CURRENT_LIST_DIR}/judge/${CASE}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(STRINGS "${folder}/arguments" arguments)
set(second)
if(EXISTS "${folder}/observations2.txt")
  set(second "--osservazioni2=${folder}/observations2.txt")
endif()
set(document "${WORK_DIR}/verdict.json")
run(COMMAND "${PROGRAMS}/giudice" giudica ${arguments} --regole=progetto
    "--elenco=${KIT}/regole.tsv" --secondi=5 "--osservazioni=${folder}/observations.txt"
    ${second} "--json=${document}"
  OUTPUT_VARIABLE printed ERROR_VARIABLE errors)
if(NOT status MATCHES "^[01]$")
  fail("the judge exited ${status}, neither 0 (pass) nor 1 (fail)" "${errors}")
endif()
if(NOT EXISTS "${document}")
  fail("the judge wrote no verdict document" "${errors}")
endif()
file(READ "${document}" got)
string(JSON status_word ERROR_VARIABLE invalid GET "${got}" status)
if(invalid)
  fail("the verdict document is not JSON: ${invalid}" "${got}")
endif()
string(JSON message GET "${got}" message)
if(status_word STREQUAL "pass")
  set(wanted_status 0)
else()
  set(wanted_status 1)
endif()
if(NOT status STREQUAL wanted_status)
  fail("the judge exited ${status}, but its document says ${status_word}")
endif()
if(NOT status_word STREQUAL "pass" AND NOT printed STREQUAL message)
  fail("what the judge printed is not its document's message" "printed:\n${printed}"
    "message:\n${message}")
endif()
if(UPDATE)
  file(COPY_FILE "${document}" "${folder}/verdict.json")
  message("rewrote ${folder}/verdict.json")
  return()
endif()
update_command(update CASE KIT PROGRAMS WORK_DIR)
file(READ "${folder}/verdict.json" wanted)
expect_bytes("the verdict document" "${wanted}" "${document}" "${folder}/verdict.json"
  UPDATE "${update}")
