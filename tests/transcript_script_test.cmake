# The transcript script's own tests: runs the case RUN_CASE of transcript_test.cmake on
# PROGRAM, a stand-in for the demo that is wrong in one way, and fails unless that case
# fails as a failed test does (a non-zero exit status) with the message that names the
# fault, FAILURE, on its first line, exactly. A skip of the case is this test's skip.
#   cmake -DTEST=NAME -DRUN_CASE=NAME -DPROGRAM=FILE -DEXPECTED=FILE -DFAILURE=TEXT
#         -DLINE_END=LF|CRLF -DWORK_DIR=DIR [-DLAUNCHER=COMMAND] -P transcript_script_test.cmake
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/self_test.cmake")  # self_test_fails()
require(RUN_CASE PROGRAM EXPECTED FAILURE LINE_END WORK_DIR)

set(stand_in "stand-in")  # the name the case's messages carry
# Not run(), which would split LAUNCHER, a list (wine's), into words of its own.
execute_process(COMMAND "${CMAKE_COMMAND}" -DTEST=${stand_in} -DCASE=${RUN_CASE}
  "-DPROGRAM=${PROGRAM}" "-DLAUNCHER=${LAUNCHER}" "-DEXPECTED=${EXPECTED}"
  -DLINE_END=${LINE_END} "-DWORK_DIR=${WORK_DIR}/case"
  -P "${CMAKE_CURRENT_LIST_DIR}/transcript_test.cmake"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(output MATCHES "(^|\n)${AUTOMOBILE_SKIP_MARKER}([^\n]*)")
  skip("${CMAKE_MATCH_2}")
endif()
set(wanted "FAIL ${stand_in} (case ${RUN_CASE}): ${FAILURE}")
string(REGEX MATCH "FAIL [^\n]*" first "${output}")
if(NOT status STREQUAL "1")
  self_test_fails("the case exited ${status} on a program that it must fail, not 1" "${output}")
elseif(NOT first STREQUAL wanted)
  self_test_fails("the case failed, but not with the message that names the fault"
    "  expected: ${wanted}" "  actual:   ${first}" "${output}")
endif()
message("ok: ${first}")
