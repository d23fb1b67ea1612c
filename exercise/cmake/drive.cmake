# kit_drive(PLAN OBSERVATIONS RESULT): the one part of a check that runs the learner's
# code. For a car's rule, the driver makes the calls of the plan that the judge wrote and
# writes what it observed to OBSERVATIONS; for the demonstration's (a plan of the one
# line "programma"), the learner's program runs with no input and its output is
# OBSERVATIONS. Both run through the kit's launcher (no file past 8 MiB), for at most
# TIMEOUT seconds, in WORK_DIR. Sets RESULT to how the process ended, as execute_process
# says it ("0", "Segmentation fault", "Process terminated due to timeout", ...), which
# the judge only words: it decides from the observations alone.
# Reads the caller's LAUNCHER, DRIVER, PROGRAM, INPUT, TIMEOUT and WORK_DIR.
function(kit_drive plan observations result)
  file(REMOVE "${observations}")  # a file of an earlier run is never read as this one's
  file(STRINGS "${plan}" lines LIMIT_COUNT 3)
  if("programma" IN_LIST lines)
    set(command "${LAUNCHER}" "${PROGRAM}")
    set(output "${observations}")
  else()
    set(command "${LAUNCHER}" "${DRIVER}" "--piano=${plan}" "--osservazioni=${observations}")
    set(output "${WORK_DIR}/output.txt")
  endif()
  execute_process(COMMAND ${command}
    WORKING_DIRECTORY "${WORK_DIR}"
    INPUT_FILE "${INPUT}" OUTPUT_FILE "${output}" ERROR_FILE "${WORK_DIR}/errors.txt"
    TIMEOUT ${TIMEOUT}
    RESULT_VARIABLE ended)
  set(${result} "${ended}" PARENT_SCOPE)
endfunction()
