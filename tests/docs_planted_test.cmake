# The docs tests shown to bite: each case runs one case of docs_test.cmake on a small tree
# of pages and a small build of its own, first as it is (the case must pass), then with
# one fault planted (the case must fail, saying each thing that the fault broke).
#   cmake -DCASE=NAME -DSOURCE_DIR=DIR -DWORK_DIR=DIR -P docs_planted_test.cmake
# The cases, by the docs case they plant a fault for:
#   unknown-test          names: a page cites a test that the build does not have
#   missing-paths         names: two pages each cite a path that is not in the tree, and
#                         both are named
#   failing-line          commands: a block's first line fails and its next line passes
#   row-lacks-test        packages: a test declares a package whose row does not name it
#   row-names-undeclared  packages: a row names a test that does not declare its package
#   other-message         gears: the diagram writes another message than docs/gears.dot,
#                         both in words that are not "Sei in ... marcia"
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")
require(CASE SOURCE_DIR WORK_DIR)

# The planted build: a test without packages, and one that declares two, as
# add_script_test declares them.
set(build_file [=[
add_test(transcript.plain "true")
set_tests_properties(transcript.plain PROPERTIES LABELS "transcript"
  ENVIRONMENT "AUTOMOBILE_TEST_PACKAGES=none")
add_test(grader.fixtures "true")
set_tests_properties(grader.fixtures PROPERTIES LABELS "grader"
  ENVIRONMENT "AUTOMOBILE_TEST_PACKAGES=bubblewrap,unzip")
]=])

# The pages, each "FILE" then its text, and the files they cite.
set(readme [=[
# A car

Run `transcript.plain`, or every `grader.*` test; the gears are in `docs/gears.dot`.

```sh
echo ran >ran.txt
```

| Package | Tests it enables |
|---|---|
| `bubblewrap` and `unzip` | `grader.fixtures` |

```mermaid
stateDiagram-v2
    [*] --> G0
    G0 --> G1: SaliMarcia
    G1 --> G1: SaliMarcia refused, writes "Sei già in prima marcia"
```
]=])
set(readme_it [=[
# Un'automobile

| Pacchetto | Test che abilita |
|---|---|
| `bubblewrap` e `unzip` | `grader.fixtures` |
]=])
set(design [=[
# Design

The diagram's source is `docs/gears.dot`.
]=])
set(dot [=[
digraph gears {
  start -> G0;
  G0 -> G1 [label="SaliMarcia"];
  G1 -> G1 [label="SaliMarcia refused:\n\"Sei già in prima marcia\""];
}
]=])

# Each case: the docs case it runs, its fault (in FILE, TEXT made REPLACEMENT) and what
# the failure must say, one line each.
if(CASE STREQUAL "unknown-test")
  set(docs_case names)
  set(fault README.md "`transcript.plain`" "`transcript.no-such-case`")
  set(says "README.md:3: `transcript.no-such-case` is not the name of a test of ctest -N")
elseif(CASE STREQUAL "missing-paths")
  set(docs_case names)
  set(fault README.md "`docs/gears.dot`" "`docs/no-such.dot`"
    docs/design.md "`docs/gears.dot`" "`tests/no_such_script.cmake`")
  set(says "README.md:3: `docs/no-such.dot` is not a path in the tree"
    "docs/design.md:3: `tests/no_such_script.cmake` is not a path in the tree")
elseif(CASE STREQUAL "failing-line")
  set(docs_case commands)
  set(fault README.md "echo ran >ran.txt" "false\necho went on >ran.txt")
  set(says "README.md:6 exited 1")
elseif(CASE STREQUAL "row-lacks-test")
  set(docs_case packages)
  set(fault README.it.md "`bubblewrap` e `unzip`" "`bubblewrap`")
  set(says "README.it.md: the row of unzip does not name grader.fixtures, which needs it")
elseif(CASE STREQUAL "row-names-undeclared")
  set(docs_case packages)
  set(fault README.md "| `grader.fixtures` |" "| `grader.fixtures`, `transcript.plain` |")
  set(says "README.md: the row of bubblewrap names transcript.plain, which does not declare bubblewrap"
    "README.md: the row of unzip names transcript.plain, which does not declare unzip")
elseif(CASE STREQUAL "other-message")
  set(docs_case gears)
  set(fault README.md "Sei già in prima marcia" "Sei già in seconda marcia")
  set(says "the edges of README.md's mermaid diagram, sorted, differs at line 2"
    "in seconda marcia")
else()
  fail("no case '${CASE}'")
endif()

# Writes the tree into the folder $1 and runs the docs case on it, setting `output`.
function(run_docs_case tree)
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/source/README.md" "${readme}")
  file(WRITE "${tree}/source/README.it.md" "${readme_it}")
  file(WRITE "${tree}/source/docs/design.md" "${design}")
  file(WRITE "${tree}/source/docs/gears.dot" "${dot}")
  foreach(code IN ITEMS automobile/automobile.hpp automobile/automobile.cpp
                        automobile/CMakeLists.txt demo/main.cpp)
    file(WRITE "${tree}/source/${code}" "")
  endforeach()
  file(MAKE_DIRECTORY "${tree}/source/build")  # the reader's build, for the commands
  file(WRITE "${tree}/build/CTestTestfile.cmake" "${build_file}")
  set(planted ${ARGN})
  while(planted)
    list(POP_FRONT planted file text replacement)
    plant("${tree}/source" "${file}" "${text}" "${replacement}")
  endwhile()
  run(COMMAND "${CMAKE_COMMAND}" -DCASE=${docs_case} "-DSOURCE_DIR=${tree}/source"
    "-DBUILD_DIR=${tree}/build" "-DWORK_DIR=${tree}/work" "-DREADER_TREE=${tree}/source"
    -P "${CMAKE_CURRENT_LIST_DIR}/docs_test.cmake"
    OUTPUT_VARIABLE out ERROR_VARIABLE errors)
  set(output "${out}${errors}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
  set(command_line "${command_line}" PARENT_SCOPE)
endfunction()

run_docs_case("${WORK_DIR}/sound")
if(NOT status EQUAL 0)
  fail("docs.${docs_case} failed on the sound tree, before any fault" "${output}")
endif()
run_docs_case("${WORK_DIR}/planted" ${fault})
expect_caught("docs.${docs_case} with its fault planted" "${status}" "${output}" ${says})
message("ok: docs.${docs_case} passes on the sound tree, and fails on the fault, saying: ${says}")
