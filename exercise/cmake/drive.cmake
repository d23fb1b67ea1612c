# kit_drive(PLAN OBSERVATIONS RESULT): the one part of a check that runs the learner's
# code. For a car's rule, the driver makes the calls of the plan that the judge wrote and
# writes what it observed to OBSERVATIONS; for the demonstration's (a plan of the one
# line "programma"), the learner's program runs with no input and its output is
# OBSERVATIONS. Both run through the kit's launcher (no file past 8 MiB), which ends the
# whole program, the processes it started included, when it ends or after TIMEOUT
# seconds, in WORK_DIR. Sets RESULT to how the process ended, as execute_process says it
# ("0", "Segmentation fault", "Process terminated due to timeout", ...), which the judge
# only words: it decides from the observations alone.
# Reads the caller's LAUNCHER, DRIVER, PROGRAM, INPUT, TIMEOUT, WORK_DIR and EMULATOR.
function(kit_drive plan observations result)
  file(REMOVE "${observations}")  # a file of an earlier run is never read as this one's
  file(STRINGS "${plan}" lines LIMIT_COUNT 3)
  # Windows' launcher writes how the program ended to a file, in the words used here: a
  # POSIX caller of it (wine) sees only the low byte of an exception's code.
  set(command ${EMULATOR} "${LAUNCHER}" --secondi=${TIMEOUT})
  set(ending "${WORK_DIR}/fine.txt")
  file(REMOVE "${ending}")
  if(LAUNCHER MATCHES "\\.exe$")
    list(APPEND command "--fine=${ending}")
  endif()
  if("programma" IN_LIST lines)
    list(APPEND command "${PROGRAM}")
    set(output "${observations}")
  else()
    list(APPEND command "${DRIVER}" "--piano=${plan}" "--osservazioni=${observations}")
    set(output "${WORK_DIR}/output.txt")
  endif()
  # The launcher holds the time; execute_process's own timeout is only a backstop, should
  # the launcher hang. The launcher's 124 is a timeout only after the whole TIMEOUT: a
  # program that exits 124 by itself sooner is not told it ran out of time. (Whole
  # seconds of the clock: TIMEOUT seconds that passed are never fewer of them.)
  math(EXPR backstop "${TIMEOUT} + 5")
  string(TIMESTAMP started "%s" UTC)
  execute_process(COMMAND ${command}
    WORKING_DIRECTORY "${WORK_DIR}"
    INPUT_FILE "${INPUT}" OUTPUT_FILE "${output}" ERROR_FILE "${WORK_DIR}/errors.txt"
    TIMEOUT ${backstop}
    RESULT_VARIABLE ended)
  if(EXISTS "${ending}")
    file(STRINGS "${ending}" ended LIMIT_COUNT 1)
  endif()
  string(TIMESTAMP stopped "%s" UTC)
  math(EXPR seconds "${stopped} - ${started}")
  if(ended STREQUAL "124" AND seconds GREATER_EQUAL TIMEOUT)
    set(ended "Process terminated due to timeout")
  endif()
  set(${result} "${ended}" PARENT_SCOPE)
endfunction()
