# The grader's half of the checks that runs inside a submission's box: it decides
# nothing. R00's result first, from the build's own files, before any of the learner's
# code has run; then, when it compiled, each plan that the judge wrote outside the box
# in BUILD_DIR/piani is driven (drive.cmake), and what was observed is left in
# BUILD_DIR/osservazioni for the judge, which reads it after the box has ended:
#   R00.txt           R00's message (empty when the code compiled)
#   RNN.txt, RNN.fine  a rule's observations, and how its process ended
#   secondi           the seconds each check had
#   cmake -DBUILD_DIR=DIR -DKIT=DIR -DRULES=SET -P collect.cmake
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/drive.cmake")

set(out "${BUILD_DIR}/osservazioni")
file(REMOVE_RECURSE "${out}")
file(MAKE_DIRECTORY "${out}")
load_cache("${BUILD_DIR}" READ_WITH_PREFIX kit_ AUTOMOBILE_CHECK_TIMEOUT)
set(TIMEOUT 5)
if(kit_AUTOMOBILE_CHECK_TIMEOUT MATCHES "^[1-9][0-9]*$")
  set(TIMEOUT ${kit_AUTOMOBILE_CHECK_TIMEOUT})
endif()
file(WRITE "${out}/secondi" "${TIMEOUT}\n")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DRESULT=${BUILD_DIR}/soluzione/esito.cmake"
    "-DRULES=${RULES}" "-DRULES_FILE=${KIT}/regole.tsv" -P "${KIT}/cmake/compile_check.cmake"
  OUTPUT_FILE "${out}/R00.txt" ERROR_FILE "${out}/R00.txt")
file(READ "${out}/R00.txt" compiled LIMIT 10)
if(compiled MATCHES "^Regole: ")
  return()
endif()

set(LAUNCHER "${BUILD_DIR}/kit-avvia")
set(DRIVER "${BUILD_DIR}/soluzione/controlli")
set(PROGRAM "${BUILD_DIR}/soluzione/programma")
set(INPUT "${BUILD_DIR}/nessun-input")
file(GLOB plans LIST_DIRECTORIES false "${BUILD_DIR}/piani/R[0-9][0-9].txt")
foreach(plan IN LISTS plans)
  get_filename_component(rule "${plan}" NAME_WE)
  set(WORK_DIR "${BUILD_DIR}/controlli/${rule}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  kit_drive("${plan}" "${out}/${rule}.txt" ended)
  file(WRITE "${out}/${rule}.fine" "${ended}\n")
endforeach()
