# Runs one rule's check, as a test of the kit's ctest, and says in Italian how it went.
#   cmake -DRULE=R05 -DRULES=progetto|esercizio -DRULES_FILE=regole.tsv -DJUDGE=FILE
#         -DLAUNCHER=FILE -DDRIVER=FILE -DPROGRAM=FILE -DTRANSCRIPT=FILE -DINPUT=FILE
#         -DTIMEOUT=SECONDS -DWORK_DIR=DIR [-DSEED=N] [-DVERDICT=FILE] -P run_check.cmake
# Three steps: the judge plans the rule's calls, with values drawn from SEED (a new one
# for each run when it is empty); the driver makes them on the learner's car
# (drive.cmake), or the demonstration runs; the judge decides from what was observed.
# A check that fails is driven once more on the same plan, and the judge decides from
# both runs (an unstable result when they differ).
# A failure prints the judge's message, which starts with "Regole: SET" and the rule and
# ends with the seed; a passing check prints its note, if any. The script exits 0
# either way, so that no CMake error text follows the message, and writes the judge's
# verdict (0 held, 1 failed) to VERDICT, which the kit's test exits with. It fails by
# itself only on the kit's own errors.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/drive.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/programs.cmake")

# The judge and the launcher as the kit built them, copied into this check's folder
# before each use and checked there: the learner's code, which runs in this check and in
# the others, may have written over them.
get_filename_component(programs "${JUDGE}" DIRECTORY)
set(JUDGE "${WORK_DIR}/kit/giudice")
set(LAUNCHER "${WORK_DIR}/kit/kit-avvia")
set(rebuilt)
macro(trust_programs)
  kit_copy_programs("${programs}" "${WORK_DIR}/kit" changed ${ARGN})
  list(APPEND rebuilt ${changed})
endmacro()
trust_programs(MEND)  # and the programs of the build put back, for whoever runs them

file(MAKE_DIRECTORY "${WORK_DIR}")
if(VERDICT)
  file(REMOVE "${VERDICT}")  # an earlier run's verdict is never read as this one's
endif()
if(SEED STREQUAL "")
  string(RANDOM LENGTH 9 ALPHABET 0123456789 SEED)
endif()
set(plan "${WORK_DIR}/piano.txt")
set(observations "${WORK_DIR}/osservazioni.txt")
execute_process(COMMAND "${JUDGE}" piano --regola=${RULE} --seme=${SEED} "--piano=${plan}"
  RESULT_VARIABLE planned ERROR_VARIABLE why)
if(NOT planned EQUAL 0)
  message(FATAL_ERROR "errore del kit: il giudice non ha scritto il piano di ${RULE}: ${why}")
endif()
kit_drive("${plan}" "${observations}" ended)
trust_programs()
set(judge_command "${JUDGE}" giudica --regola=${RULE} --regole=${RULES}
  "--elenco=${RULES_FILE}" --seme=${SEED} "--osservazioni=${observations}" "--fine=${ended}"
  --secondi=${TIMEOUT} "--trascrizione=${TRANSCRIPT}")
execute_process(COMMAND ${judge_command}
  OUTPUT_VARIABLE verdict ERROR_VARIABLE why RESULT_VARIABLE judged)
# A failing check runs once more, with the same plan and values: a car whose results
# change from one run to the next (memory left uninitialised, a value that depends on an
# address) is told so, rather than passing one run and failing the next without a word.
# A check that ran out of time is not run again: it would hold the learner for another
# whole time limit.
if(judged STREQUAL "1" AND NOT ended MATCHES "timeout")
  set(observations2 "${WORK_DIR}/osservazioni2.txt")
  kit_drive("${plan}" "${observations2}" ended2)
  trust_programs()
  execute_process(COMMAND ${judge_command} "--osservazioni2=${observations2}" "--fine2=${ended2}"
    OUTPUT_VARIABLE verdict ERROR_VARIABLE why RESULT_VARIABLE judged)
endif()
if(NOT judged MATCHES "^[01]$")
  message(FATAL_ERROR "errore del kit: il giudice non ha deciso ${RULE} (${judged}): ${why}")
endif()
string(REGEX REPLACE "\n$" "" verdict "${verdict}")
if(rebuilt)
  list(REMOVE_DUPLICATES rebuilt)
  list(JOIN rebuilt " e " rebuilt)
  string(APPEND verdict "\nNota: ${rebuilt} non era il programma che il kit ha costruito: "
    "qualcosa l'ha sostituito (il codice dell'auto non tocca i file del kit), e il kit l'ha "
    "costruito di nuovo prima di usarlo.")
endif()
if(NOT verdict STREQUAL "")
  message("${verdict}")
endif()
if(VERDICT)
  file(WRITE "${VERDICT}" "${judged}\n")
endif()
