# Runs one rule's check, as a test of the kit's ctest, and says in Italian how it went.
#   cmake -DRULE=R05 -DRULES=progetto|esercizio -DRULES_FILE=regole.tsv -DJUDGE=FILE
#         -DLAUNCHER=FILE -DDRIVER=FILE -DPROGRAM=FILE -DTRANSCRIPT=FILE -DINPUT=FILE
#         -DTIMEOUT=SECONDS -DWORK_DIR=DIR [-DSEED=N] [-DVERDICT=FILE] [-DEMULATOR=COMMAND]
#         -P run_check.cmake
# EMULATOR runs the judge and the launcher where they cannot run by themselves (wine).
# Three steps: the judge plans the rule's calls, with values drawn from SEED (a new one
# for each run when it is empty); the driver makes them on the learner's car
# (drive.cmake), or the demonstration runs; the judge decides from what was observed.
# A failure prints the judge's message, which starts with "Regole: SET" and the rule and
# ends with the seed; a passing check prints its note, if any. The script exits 0
# either way, so that no CMake error text follows the message, and writes the judge's
# verdict (0 held, 1 failed) to VERDICT, which the kit's test exits with. It fails by
# itself only on the kit's own errors.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/drive.cmake")

file(MAKE_DIRECTORY "${WORK_DIR}")
if(VERDICT)
  file(REMOVE "${VERDICT}")  # an earlier run's verdict is never read as this one's
endif()
if(SEED STREQUAL "")
  string(RANDOM LENGTH 9 ALPHABET 0123456789 SEED)
endif()
set(plan "${WORK_DIR}/piano.txt")
set(observations "${WORK_DIR}/osservazioni.txt")
execute_process(COMMAND ${EMULATOR} "${JUDGE}" piano --regola=${RULE} --seme=${SEED} "--piano=${plan}"
  RESULT_VARIABLE planned ERROR_VARIABLE why)
if(NOT planned EQUAL 0)
  message(FATAL_ERROR "errore del kit: il giudice non ha scritto il piano di ${RULE}: ${why}")
endif()
kit_drive("${plan}" "${observations}" ended)
execute_process(COMMAND ${EMULATOR} "${JUDGE}" giudica --regola=${RULE} --regole=${RULES}
    "--elenco=${RULES_FILE}" --seme=${SEED} "--osservazioni=${observations}" "--fine=${ended}"
    --secondi=${TIMEOUT} "--trascrizione=${TRANSCRIPT}"
  OUTPUT_VARIABLE verdict ERROR_VARIABLE why RESULT_VARIABLE judged)
if(NOT judged MATCHES "^[01]$")
  message(FATAL_ERROR "errore del kit: il giudice non ha deciso ${RULE} (${judged}): ${why}")
endif()
string(REGEX REPLACE "\n$" "" verdict "${verdict}")
if(NOT verdict STREQUAL "")
  message("${verdict}")
endif()
if(VERDICT)
  file(WRITE "${VERDICT}" "${judged}\n")
endif()
