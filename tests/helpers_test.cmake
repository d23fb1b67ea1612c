# helpers.cmake's own tests, each seen from outside a script that uses the helper: its
# exit status and its exact message.
#   cmake -DCASE=NAME -DWORK_DIR=DIR -P helpers_test.cmake
# The cases:
#   fail              fail() ends its script with exit status 1, printing the test, the
#                     case, the reason, each detail and the last command run, and
#                     nothing that the script would have done next;
#   skip              skip() ends its script with exit status 0 after the marker and the
#                     reason, and refuses to run in a function;
#   require           require() fails naming the first -D input that is missing;
#   run-environment   run(ENV -i NAME=VALUE ...) gives the command that environment only,
#                     and shows it as env(1) would be called;
#   run-pipeline      run() of two commands sets `status` to each one's exit status;
#   run-command-line  the command line that run() shows, pasted into a shell, runs the
#                     same command with the same arguments, empty and odd ones included;
#   expect-bytes      expect_bytes() names the first differing line, both sides with
#                     their line ends shown, and the file the expected bytes came from,
#                     and, for a golden file, the command that rewrites it; a text, as
#                     well as a file, for the actual bytes;
#   copy-source-tree  copy_source_tree() copies the sources but the build folders of any
#                     name and .git, so that no FIFO of a test's build is opened;
#   plant             plant() replaces every text in the file named, and fails naming
#                     a file that holds no text to replace;
#   expect-caught     expect_caught() passes a check that failed saying each text and
#                     none of those after NOT, and fails one that passed, or said too
#                     little or too much;
#   adder             add_script_test gave this script what it gives every script: its
#                     test's name, its case, a work folder named after the test, the
#                     source folder, the configuration, the line end, and the packages
#                     declared (none).
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/self_test.cmake")  # self_test_fails()
require(CASE WORK_DIR)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Runs a script of `body`, which helpers.cmake is included into, as a test named
# "a-test" running the case "a-case", with the further arguments given before -P; sets
# `child_status` and `child_output` (standard output and error together).
function(run_script body)
  set(script "${WORK_DIR}/script.cmake")
  file(WRITE "${script}" "cmake_minimum_required(VERSION 3.20...3.25)\n"
    "include([[${CMAKE_CURRENT_LIST_DIR}/helpers.cmake]])\n${body}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DTEST=a-test -DCASE=a-case ${ARGN} -P "${script}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(child_status "${result}" PARENT_SCOPE)
  set(child_output "${output}" PARENT_SCOPE)
endfunction()

# Fails unless the script's output begins with `wanted` exactly and its exit status is
# `status`.
function(expect_script status wanted)
  string(LENGTH "${wanted}" length)
  string(SUBSTRING "${child_output}" 0 ${length} start)
  if(NOT child_status STREQUAL status)
    self_test_fails("the script exited ${child_status}, expected ${status}" "${child_output}")
  elseif(NOT start STREQUAL wanted)
    self_test_fails("the script's output does not begin as expected"
      "expected:" "${wanted}" "actual:" "${child_output}")
  endif()
endfunction()

# Fails if the script's output holds `text`.
function(expect_script_lacks text)
  string(FIND "${child_output}" "${text}" at)
  if(NOT at EQUAL -1)
    self_test_fails("the script went on after it was to end: it printed '${text}'" "${child_output}")
  endif()
endfunction()

if(CASE STREQUAL "fail")
  run_script([[
run(COMMAND "${CMAKE_COMMAND}" -E true)
fail("the reason" "a detail" "another")
message("after fail")]])
  expect_script(1 "FAIL a-test (case a-case): the reason\na detail\nanother\nCommand was: ${CMAKE_COMMAND} -E true\n")
  expect_script_lacks("after fail")
  # Without TEST, the script's file names the failure.
  run_script([[fail("the reason")]] -UTEST)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DCASE=a-case -P "${WORK_DIR}/script.cmake"
    RESULT_VARIABLE child_status OUTPUT_VARIABLE child_output ERROR_VARIABLE child_output)
  expect_script(1 "FAIL script.cmake (case a-case): the reason\n")
  # A detail that holds the skip marker does not make the failure a skip.
  run_script("fail(\"the reason\" \"a program wrote: ${AUTOMOBILE_SKIP_MARKER}why\")")
  expect_script(1 "FAIL a-test (case a-case): the reason\na program wrote: (the skip marker) why\n")

elseif(CASE STREQUAL "skip")
  run_script([[
skip("no such tool here")
message("after skip")]])
  expect_script(0 "${AUTOMOBILE_SKIP_MARKER}no such tool here\n")
  expect_script_lacks("after skip")
  if(NOT child_output STREQUAL "${AUTOMOBILE_SKIP_MARKER}no such tool here\n")
    self_test_fails("skip() printed more than the marker and the reason" "${child_output}")
  endif()
  run_script([[
function(in_a_function)
  skip("no such tool here")
endfunction()
in_a_function()
message("after skip")]])
  expect_script(1 "FAIL a-test (case a-case): skip() called in function in_a_function")
  expect_script_lacks("after skip")

elseif(CASE STREQUAL "require")
  run_script([[
require(GIVEN MISSING)
message("after require")]] -DGIVEN=1)
  expect_script(1 "FAIL a-test (case a-case): needs -DMISSING=...\n")
  expect_script_lacks("after require")
  run_script([[require(GIVEN)]] -DGIVEN=1)
  expect_script(0 "")

elseif(CASE STREQUAL "run-environment")
  set(ENV{AUTOMOBILE_LEFT_OUT} "not passed on")
  run(ENV -i "GIVEN=a value" ALSO=1 COMMAND "${CMAKE_COMMAND}" -E environment
    OUTPUT_VARIABLE environment)
  if(NOT environment STREQUAL "ALSO=1\nGIVEN=a value\n" AND
     NOT environment STREQUAL "GIVEN=a value\nALSO=1\n")
    self_test_fails("run(ENV -i ...) gave the command another environment" "${environment}")
  endif()
  set(wanted "env -i 'GIVEN=a value' ALSO=1 ${CMAKE_COMMAND} -E environment")
  if(NOT command_line STREQUAL wanted)
    self_test_fails("run(ENV ...) shows its command wrongly"
      "  expected: ${wanted}" "  actual:   ${command_line}")
  endif()

elseif(CASE STREQUAL "run-pipeline")
  find_program(shell sh)
  if(NOT shell)
    skip("no POSIX shell (sh) here to run the commands of the pipeline")
  endif()
  # Each shell line holds two commands on two lines: a ";" would split the argument.
  run(COMMAND "${shell}" -c "echo piped\nexit 3" COMMAND "${shell}" -c "cat\nexit 5"
    OUTPUT_VARIABLE output TIMEOUT 60 ERROR_QUIET)
  if(NOT status STREQUAL "3;5" OR NOT output STREQUAL "piped\n")
    self_test_fails("a pipeline's statuses are '${status}', not '3;5', or its output is not 'piped'"
      "${output}")
  endif()
  set(wanted "{ ${shell} -c $'echo piped\\nexit 3' | ${shell} -c $'cat\\nexit 5'; } 2>/dev/null")
  if(NOT command_line STREQUAL wanted)
    self_test_fails("run() shows a pipeline wrongly" "  expected: ${wanted}" "  actual:   ${command_line}")
  endif()

elseif(CASE STREQUAL "run-command-line")
  # $'...' is bash's, as the command line says of a word with a tab or newline.
  find_program(bash bash)
  if(NOT bash)
    skip("no bash here to paste the command line into")
  endif()
  # A script that writes each of its arguments after -P on a line of its own.
  set(print_arguments "${WORK_DIR}/print_arguments.cmake")
  file(WRITE "${print_arguments}" [[
set(text "")
set(after_script OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_script)
    string(APPEND text "[${CMAKE_ARGV${i}}]\n")
  elseif(CMAKE_ARGV${i} STREQUAL CMAKE_SCRIPT_MODE_FILE)
    set(after_script ON)
  endif()
endforeach()
file(WRITE "${OUT}" "${text}")
]])
  file(WRITE "${WORK_DIR}/input" "")
  set(odd "" "two words" "it's" "a\"quote" "\$HOME" "back\\slash" "tab\there" "new\nline"
    "*" "a]]b" "--" "x=1")
  run(COMMAND "${CMAKE_COMMAND}" "-DOUT=${WORK_DIR}/direct.txt" -P "${print_arguments}" ${odd}
    "" INPUT_FILE "${WORK_DIR}/input" ERROR_FILE "${WORK_DIR}/errors"
    WORKING_DIRECTORY "${WORK_DIR}")
  if(NOT status STREQUAL "0")
    self_test_fails("the command exited ${status}")
  endif()
  string(REPLACE "${WORK_DIR}/direct.txt" "${WORK_DIR}/pasted.txt" pasted "${command_line}")
  execute_process(COMMAND "${bash}" -c "${pasted}" RESULT_VARIABLE pasted_status)
  if(NOT pasted_status STREQUAL "0" OR NOT EXISTS "${WORK_DIR}/pasted.txt")
    self_test_fails("the command line, run by bash, exited ${pasted_status}")
  endif()
  file(READ "${WORK_DIR}/direct.txt" direct)
  file(READ "${WORK_DIR}/pasted.txt" pasted)
  if(NOT pasted STREQUAL direct)
    self_test_fails("the command line, pasted into bash, passes other arguments"
      "run() passed:" "${direct}" "the command line passed:" "${pasted}" "${command_line}")
  endif()
  string(LENGTH "${direct}" length)
  if(length LESS 40)
    self_test_fails("the program saw too few of its arguments" "${direct}")
  endif()

elseif(CASE STREQUAL "expect-bytes")
  file(WRITE "${WORK_DIR}/expected.txt" "one\ntwo\n")
  file(WRITE "${WORK_DIR}/actual.txt" "one\ntwo \r\n")
  run_script("expect_bytes(\"the output\" \"one\\ntwo\\n\" [[${WORK_DIR}/actual.txt]] [[${WORK_DIR}/expected.txt]])")
  expect_script(1 "FAIL a-test (case a-case): the output differs at line 2\n  expected (${WORK_DIR}/expected.txt): [two\\n]\n  actual: [two \\r\\n]\n")
  run_script("expect_bytes(\"the output\" \"one\\ntwo\\n\" [[${WORK_DIR}/expected.txt]])")
  expect_script(0 "")
  # Text for the actual side, lines numbered from where the texts begin in their file, and
  # a golden file's update command.
  run_script("expect_bytes(\"the page\" \"a\\nb\\n\" \"a\\nc\\n\" [[${WORK_DIR}/expected.txt]] TEXT FIRST_LINE 10 UPDATE \"cmake -DUPDATE=ON -P x.cmake\" HINT \"A hint.\")")
  expect_script(1 "FAIL a-test (case a-case): the page differs at line 11\n  expected (${WORK_DIR}/expected.txt): [b\\n]\n  actual: [c\\n]\nThe file to edit is ${WORK_DIR}/expected.txt, or, if the change is meant, this command rewrites it from what was got:\n  cmake -DUPDATE=ON -P x.cmake\nA hint.\n")
  run_script("expect_bytes(\"the page\" \"a\\n\" \"a\\n\" TEXT)")
  expect_script(0 "")

elseif(CASE STREQUAL "plant")
  # Every text is replaced, in the file named; a text that the file lacks fails, naming it.
  file(WRITE "${WORK_DIR}/tree/a.txt" "one two one\n")
  file(WRITE "${WORK_DIR}/tree/b/c.txt" "three\n")
  run_script("plant([[${WORK_DIR}/tree]] a.txt one 1)\nplant([[${WORK_DIR}/tree]] b/c.txt three 3)")
  expect_script(0 "")
  file(READ "${WORK_DIR}/tree/a.txt" a)
  file(READ "${WORK_DIR}/tree/b/c.txt" c)
  if(NOT a STREQUAL "1 two 1\n" OR NOT c STREQUAL "3\n")
    self_test_fails("plant() made [${a}] and [${c}], not [1 two 1\\n] and [3\\n]")
  endif()
  run_script("plant([[${WORK_DIR}/tree]] b/c.txt four 4)")
  expect_script(1 "FAIL a-test (case a-case): the planted b/c.txt holds no 'four' to replace\n")

elseif(CASE STREQUAL "copy-source-tree")
  # A build folder of any name is left out (a FIFO of a test left in one would hold the
  # copy for ever), and a sources folder whose name only begins alike is kept.
  set(source "${WORK_DIR}/source")
  foreach(folder IN ITEMS build build-clang cmake-build-debug out .git)
    file(WRITE "${source}/${folder}/left-out.txt" "\n")
  endforeach()
  file(WRITE "${source}/automobile/kept.txt" "\n")
  file(WRITE "${source}/builder/kept.txt" "\n")
  run_script("copy_source_tree([[${WORK_DIR}/copy]])" "-DSOURCE_DIR=${source}")
  expect_script(0 "")
  file(GLOB_RECURSE copied RELATIVE "${WORK_DIR}/copy" "${WORK_DIR}/copy/*")
  list(SORT copied)
  if(NOT copied STREQUAL "automobile/kept.txt;builder/kept.txt")
    self_test_fails("copy_source_tree() copied [${copied}], not the two kept.txt")
  endif()

elseif(CASE STREQUAL "expect-caught")
  # A check that failed saying each text, and none of those after NOT, caught its fault;
  # one that passed, or said too little or too much, did not.
  run_script("expect_caught(\"a fault\" 1 \"caught: x, y\" x y NOT z)")
  expect_script(0 "")
  run_script("expect_caught(\"a fault\" 0 \"all well\")")
  expect_script(1 "FAIL a-test (case a-case): a fault: the check passed\nall well\n")
  run_script("expect_caught(\"a fault\" 1 \"caught: x\" x y)")
  expect_script(1 "FAIL a-test (case a-case): a fault: the check failed without saying \"y\"\ncaught: x\n")
  run_script("expect_caught(\"a fault\" 1 \"caught: x, z\" x NOT z)")
  expect_script(1 "FAIL a-test (case a-case): a fault: the check said \"z\" too\ncaught: x, z\n")

elseif(CASE STREQUAL "adder")
  set(wrong)
  if(NOT "${TEST}" STREQUAL "helpers.adder")
    list(APPEND wrong "TEST is '${TEST}', not helpers.adder")
  endif()
  if(NOT WORK_DIR MATCHES "/tests/helpers[.]adder$")
    list(APPEND wrong "WORK_DIR is '${WORK_DIR}', not the build's tests/helpers.adder")
  endif()
  if(NOT EXISTS "${SOURCE_DIR}/tests/helpers_test.cmake")
    list(APPEND wrong "SOURCE_DIR is '${SOURCE_DIR}', not the project's top folder")
  endif()
  if(NOT LINE_END MATCHES "^(LF|CRLF)$" OR NOT DEFINED CONFIG OR NOT DEFINED LAUNCHER)
    list(APPEND wrong "LINE_END is '${LINE_END}', or CONFIG or LAUNCHER is not given")
  endif()
  if(NOT "$ENV{AUTOMOBILE_TEST_PACKAGES}" STREQUAL "none")
    list(APPEND wrong "AUTOMOBILE_TEST_PACKAGES is '$ENV{AUTOMOBILE_TEST_PACKAGES}', not none")
  endif()
  if(wrong)
    self_test_fails("add_script_test did not give the script its inputs:" ${wrong})
  endif()

else()
  self_test_fails("unknown case")
endif()

message("ok (${CASE})")
