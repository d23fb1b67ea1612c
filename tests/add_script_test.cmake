# The one way to add a test that is a `cmake -P` script, from any folder of the project
# (the top folder includes this file when the tests are on; tests/ and the folders below
# it hold the scripts):
#
#   add_script_test(PREFIX.CASE [SCRIPT FILE] [CASE NAME] [LABELS LABEL...]
#                   [INPUTS -DNAME=VALUE...] [CONFIGURE] [PACKAGES PACKAGE...]
#                   [FIXTURES NAME...] [ENVIRONMENT NAME=VALUE...])
#
# adds the test PREFIX.CASE, which runs
#
#   cmake -DTEST=PREFIX.CASE -DCASE=CASE -DWORK_DIR=DIR -DSOURCE_DIR=DIR -DCONFIG=NAME
#         -DLAUNCHER=COMMAND -DLINE_END=LF|CRLF -DCROSSCOMPILING=ON|OFF [INPUTS...]
#         [-DCONFIGURE=ARGS] -P SCRIPT
#
# SCRIPT      default PREFIX_test.cmake, with each "-" of PREFIX made "_"; relative to the
#             calling folder.
# CASE        default what follows the first dot of the name.
# LABELS      default PREFIX: `ctest -L LABEL` runs the tests of one kind.
# INPUTS      the case's own -D arguments; a value holding a ";" is written "\\;".
# CONFIGURE   the script configures projects of its own: it gets -DCONFIGURE, the
#             arguments that configure a project as this build is configured (generator,
#             compiler or toolchain, flags, standard), a list.
# PACKAGES    the optional Debian packages whose tools the script uses, and skips
#             without (helpers.cmake's find_tool and skip_without, which refuse a
#             package that the test does not declare). The README's table of optional
#             packages must name the test in each one's row.
# FIXTURES    the fixtures (FIXTURES_REQUIRED) that must be set up first.
# ENVIRONMENT the test's environment, as the test property.
# The script's WORK_DIR is a folder of its own in the calling folder's build folder, named
# after the test; SOURCE_DIR is the project's top folder; LAUNCHER runs a program built
# here (empty, or an emulator such as wine); LINE_END is what the programs' text-mode
# standard output ends a line with. A script that cannot make its case prints the skip
# marker and why (helpers.cmake's skip()), and the test counts as skipped.
include("${CMAKE_CURRENT_LIST_DIR}/skip_marker.cmake")

# Text-mode standard output ends each line in CRLF on Windows.
if(WIN32)
  set(AUTOMOBILE_TEST_LINE_END CRLF)
else()
  set(AUTOMOBILE_TEST_LINE_END LF)
endif()

# The arguments that configure a project as this build is configured.
set(AUTOMOBILE_TEST_CONFIGURE -G "${CMAKE_GENERATOR}")
if(CMAKE_GENERATOR_PLATFORM)
  list(APPEND AUTOMOBILE_TEST_CONFIGURE -A "${CMAKE_GENERATOR_PLATFORM}")
endif()
if(CMAKE_GENERATOR_TOOLSET)
  list(APPEND AUTOMOBILE_TEST_CONFIGURE -T "${CMAKE_GENERATOR_TOOLSET}")
endif()
if(CMAKE_MAKE_PROGRAM)
  list(APPEND AUTOMOBILE_TEST_CONFIGURE "-DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}")
endif()
if(CMAKE_TOOLCHAIN_FILE)
  list(APPEND AUTOMOBILE_TEST_CONFIGURE "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}")
else()
  list(APPEND AUTOMOBILE_TEST_CONFIGURE "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}")
endif()
# The installed library is compiled with these, so a program that links it needs them too.
list(JOIN AUTOMOBILE_SANITIZE_FLAGS " " sanitize_flags)
foreach(flags IN ITEMS CXX_FLAGS EXE_LINKER_FLAGS SHARED_LINKER_FLAGS)
  string(STRIP "${CMAKE_${flags}} ${sanitize_flags}" AUTOMOBILE_TEST_${flags})
  list(APPEND AUTOMOBILE_TEST_CONFIGURE "-DCMAKE_${flags}=${AUTOMOBILE_TEST_${flags}}")
endforeach()
list(APPEND AUTOMOBILE_TEST_CONFIGURE -DCMAKE_CXX_STANDARD=${CMAKE_CXX_STANDARD}
  -DCMAKE_CXX_EXTENSIONS=${CMAKE_CXX_EXTENSIONS})

function(add_script_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CONFIGURE" "SCRIPT;CASE"
    "LABELS;INPUTS;PACKAGES;FIXTURES;ENVIRONMENT")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_script_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT name MATCHES "^([^.]+)\\.(.+)$")
    message(FATAL_ERROR "add_script_test(${name}): a script test is named PREFIX.CASE")
  endif()
  set(prefix "${CMAKE_MATCH_1}")
  set(case "${CMAKE_MATCH_2}")
  if(NOT arg_SCRIPT)
    string(REPLACE "-" "_" arg_SCRIPT "${prefix}_test.cmake")
  endif()
  get_filename_component(script "${arg_SCRIPT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT EXISTS "${script}")
    message(FATAL_ERROR "add_script_test(${name}): no script ${script}")
  endif()
  if(arg_CASE)
    set(case "${arg_CASE}")
  endif()
  if(NOT arg_LABELS)
    set(arg_LABELS "${prefix}")
  endif()
  set(configure)
  if(arg_CONFIGURE)
    string(REPLACE ";" "\\;" configure "-DCONFIGURE=${AUTOMOBILE_TEST_CONFIGURE}")
  endif()
  add_test(NAME ${name}
    COMMAND "${CMAKE_COMMAND}" -DTEST=${name} -DCASE=${case}
      "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
      -DCONFIG=$<CONFIG> "-DLAUNCHER=${CMAKE_CROSSCOMPILING_EMULATOR}"
      -DLINE_END=${AUTOMOBILE_TEST_LINE_END} -DCROSSCOMPILING=${CMAKE_CROSSCOMPILING}
      ${arg_INPUTS} ${configure} -P "${script}")
  set_tests_properties(${name} PROPERTIES
    LABELS "${arg_LABELS}" SKIP_REGULAR_EXPRESSION "${AUTOMOBILE_SKIP_MARKER}")
  if(arg_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${arg_FIXTURES}")
  endif()
  declare_packages(${name} ${arg_PACKAGES})
  if(arg_ENVIRONMENT)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
endfunction()

# Declares the optional Debian packages that the test NAME needs, as its environment
# variable AUTOMOBILE_TEST_PACKAGES (a comma-separated list, or "none"), which the
# scripts' helpers and the docs tests read. For a test that add_script_test does not add.
function(declare_packages name)
  list(JOIN ARGN "," packages)
  if(packages STREQUAL "")
    set(packages none)
  endif()
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT AUTOMOBILE_TEST_PACKAGES=${packages})
endfunction()

# Notes that the test NAME exists in other builds but not in this one (a sanitizer
# build's test, say), with its labels and the optional packages it needs:
#   note_test_of_other_builds(NAME LABELS LABEL... [PACKAGES PACKAGE...])
# The pages may cite it, and the docs tests then know it. Call it where the test would be
# added, in the branch that leaves it out.
set(AUTOMOBILE_TESTS_OF_OTHER_BUILDS "${PROJECT_BINARY_DIR}/tests-of-other-builds.txt")
file(WRITE "${AUTOMOBILE_TESTS_OF_OTHER_BUILDS}" "")
function(note_test_of_other_builds name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LABELS;PACKAGES")
  list(JOIN arg_LABELS "," labels)
  list(JOIN arg_PACKAGES "," packages)
  file(APPEND "${AUTOMOBILE_TESTS_OF_OTHER_BUILDS}" "${name}|${labels}|${packages}\n")
endfunction()
