# The kit's launcher, kit-avvia, as a check runs it (drive.cmake's kit_drive, on a plan of
# the demonstration): the check learns how the program ended as execute_process says it,
# and no process of the program outlives it. Cases (-DCASE=...):
#   exit-code         a program that exits 3: "3"
#   own-124           a program that exits 124 at once: "124", not told a timeout
#   signal            a program killed by SIGSEGV: "Segmentation fault"
#   background-child  a program that exits 0, leaving a child that sleeps: "0", and the
#                     child has ended with it
#   setsid-child      the same, the child in a session of its own (setsid), out of the
#                     program's group: ended with it all the same
#   time-limit        kit-avvia --secondi=1 on a program that sleeps: the launcher's own
#                     124, not execute_process's timeout of a minute
#   usage             kit-avvia without --secondi: refused, with its usage
#   cmake -DCASE=NAME -DKIT=exercise -DPROGRAMS=DIR -DWORK_DIR=DIR -P launcher.cmake
# PROGRAMS: where the project's build built the kit's judge and launcher.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../helpers.cmake")
include("${KIT}/cmake/drive.cmake")
require(CASE KIT PROGRAMS WORK_DIR)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(LAUNCHER "${PROGRAMS}/kit-avvia")
set(PROGRAM "${WORK_DIR}/programma")
set(INPUT "${WORK_DIR}/nessun-input")
set(TIMEOUT 30)  # none of these programs takes it, whatever the machine's load
file(WRITE "${INPUT}" "")
file(WRITE "${WORK_DIR}/piano.txt" "programma\n")

# Writes the program, a shell script, and drives it as a check does: sets `ended`.
function(drive script)
  file(WRITE "${PROGRAM}" "#!/bin/sh\n${script}")
  file(CHMOD "${PROGRAM}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(command_line "cd ${WORK_DIR} && ${LAUNCHER} --secondi=${TIMEOUT} ${PROGRAM} < ${INPUT}"
    PARENT_SCOPE)
  kit_drive("${WORK_DIR}/piano.txt" "${WORK_DIR}/osservazioni.txt" result)
  set(ended "${result}" PARENT_SCOPE)
endfunction()

function(expect_ended wanted)
  if(NOT ended STREQUAL wanted)
    fail("the program's end was told as '${ended}', not '${wanted}'")
  endif()
endfunction()

if(CASE STREQUAL "exit-code")
  drive("exit 3\n")
  expect_ended(3)
elseif(CASE STREQUAL "own-124")
  drive("exit 124\n")
  expect_ended(124)
elseif(CASE STREQUAL "signal")
  drive("kill -SEGV $$\n")
  expect_ended("Segmentation fault")
elseif(CASE STREQUAL "background-child" OR CASE STREQUAL "setsid-child")
  if(CASE STREQUAL "background-child")
    drive("sleep 600 &\necho $! > figlio.pid\n")
  else()
    # A child that leaves the program's group for a session of its own, and writes its
    # pid once it is there: the program waits for it, then exits.
    drive("setsid sh -c 'echo $$ > figlio.pid; exec sleep 600' &\nwhile [ ! -s figlio.pid ]; do sleep 0.1; done\n")
  endif()
  expect_ended(0)
  file(STRINGS "${WORK_DIR}/figlio.pid" pid LIMIT_COUNT 1)
  if(NOT pid MATCHES "^[1-9][0-9]*$")
    fail("the program wrote no child's pid: '${pid}'")
  endif()
  # The shell's own kill: a system may have no kill program.
  execute_process(COMMAND /bin/sh -c "kill -0 \"$0\"" ${pid} RESULT_VARIABLE gone ERROR_QUIET)
  if(gone EQUAL 0)
    execute_process(COMMAND /bin/sh -c "kill -KILL \"$0\"" ${pid} ERROR_QUIET)
    fail("the program's child ${pid} still ran after the program had ended (killed here)")
  endif()
elseif(CASE STREQUAL "time-limit")
  file(WRITE "${PROGRAM}" "#!/bin/sh\nexec sleep 600\n")
  file(CHMOD "${PROGRAM}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  run(COMMAND "${LAUNCHER}" --secondi=1 "${PROGRAM}" TIMEOUT 60)
  expect_status("${status}" 124)
elseif(CASE STREQUAL "usage")
  run(COMMAND "${LAUNCHER}" "${PROGRAM}" ERROR_VARIABLE err)
  expect_status("${status}" 125)
  if(NOT err MATCHES "^uso: kit-avvia --secondi=N PROGRAMMA")
    fail("kit-avvia's refusal does not give its usage" "${err}")
  endif()
else()
  fail("no such case")
endif()
