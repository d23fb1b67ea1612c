# Checks that the README's commands and transcript are what the program does, and that
# the Italian page says the same.
#   cmake -DCASE=NAME -DSOURCE_DIR=DIR -DEXPECTED=FILE -DWORK_DIR=DIR [-DCROSSCOMPILING=ON]
#         [-DBUILD_DIR=DIR] -P readme_test.cmake
# The cases:
#   build-and-run  the README's build-and-run command (its sh line that starts with
#               "cmake -S . -B build && "), run as written by sh in a copy of the tree,
#               exits 0 and ends its output with EXPECTED, and builds no test program.
#               BUILD_DIR, the calling build's folder, is left out of the copy;
#   transcript  README.md's transcript block (its one fenced block without a language)
#               is EXPECTED, byte for byte;
#   italian     README.it.md's command lines (the lines of its sh blocks) and its
#               transcript block are README.md's, byte for byte, but for the line that
#               marks a block as not run by the tests, which each page words in its
#               own language;
#   compile     the README's one compiler command (its sh line that starts with "g++ "),
#               run as written in WORK_DIR, where automobile/ and demo/ are copied, builds
#               a program that writes EXPECTED. Skipped without g++, and in a cross build,
#               whose programs this machine's g++ does not make.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")
require(CASE SOURCE_DIR EXPECTED WORK_DIR)

# Sets `result` to the lines, line ends included, of the fenced blocks of the Markdown
# file `page` whose opening fence is ``` followed by `language` (empty for none).
function(fenced_blocks page language result)
  file(READ "${page}" text)
  set(state outside)  # or inside, or other: in a block of another language
  set(lines "")
  while(NOT text STREQUAL "")
    split_first_line("${text}" "\n" line text)
    string(REGEX REPLACE "\r?\n$" "" bare "${line}")
    if(state STREQUAL "inside" AND bare STREQUAL "```")
      set(state outside)
    elseif(state STREQUAL "inside")
      string(APPEND lines "${line}")
    elseif(state STREQUAL "other" AND bare STREQUAL "```")
      set(state outside)
    elseif(state STREQUAL "outside" AND bare STREQUAL "```${language}")
      set(state inside)
    elseif(state STREQUAL "outside" AND bare MATCHES "^```")
      set(state other)
    endif()
  endwhile()
  if(lines STREQUAL "")
    fail("${page} has no fenced block of language '${language}'")
  endif()
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${WORK_DIR}")
set(readme "${SOURCE_DIR}/README.md")
set(italian "${SOURCE_DIR}/README.it.md")
file(READ "${EXPECTED}" expected)

# Sets `result` to the README's one sh line that starts with `start` (a regular
# expression), or fails; `shown` is that start as the message shows it.
function(readme_line start shown result)
  fenced_blocks("${readme}" sh commands)
  string(REGEX MATCHALL "(^|\n)${start}[^\n]*" lines "${commands}")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    fail("${readme} has ${count} command lines that start with \"${shown}\", not one")
  endif()
  string(STRIP "${lines}" line)
  set(${result} "${line}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "build-and-run")
  find_program(shell sh)
  if(NOT shell)
    skip("no POSIX shell (sh) here to run the README's command line in")
  endif()
  readme_line("cmake -S [.] -B build && " "cmake -S . -B build && " line)
  set(tree "${WORK_DIR}/tree")
  copy_source_tree("${tree}")
  # The command's build, as written (`cmake --build build`), takes the cores the suite has.
  build_jobs(jobs)
  set(ENV{CMAKE_BUILD_PARALLEL_LEVEL} ${jobs})
  run(COMMAND "${shell}" -c "${line}" WORKING_DIRECTORY "${tree}"
    OUTPUT_FILE "${WORK_DIR}/stdout" ERROR_FILE "${WORK_DIR}/stderr")
  if(NOT status STREQUAL "0")
    file(READ "${WORK_DIR}/stderr" errors)
    fail("the README's build-and-run command exited ${status}" "${errors}")
  endif()
  # The program's transcript is the last thing the command writes.
  file(READ "${WORK_DIR}/stdout" output)
  string(LENGTH "${output}" length)
  string(LENGTH "${expected}" wanted_length)
  if(length LESS wanted_length)
    set(wanted_length ${length})
  endif()
  math(EXPR start "${length} - ${wanted_length}")
  string(SUBSTRING "${output}" ${start} -1 transcript)
  file(WRITE "${WORK_DIR}/transcript" "${transcript}")
  expect_bytes("the end of what the README's build-and-run command writes" "${expected}"
    "${WORK_DIR}/transcript" "${EXPECTED}")
  # It builds what it runs, and none of the tests' programs.
  file(GLOB_RECURSE built LIST_DIRECTORIES false RELATIVE "${tree}/build"
    "${tree}/build/tests/*")
  # Configure writes sources too, not programs: the stand-ins' header, and the kit's
  # cars with their clang-tidy settings.
  list(FILTER built EXCLUDE REGEX
    "(^|/)CMakeFiles/|\\.(cmake|txt|hpp|h|cpp|tsv|json|make|marks|clang-tidy)$|Makefile$")
  if(built)
    fail("the README's build-and-run command builds files of the tests:" ${built})
  endif()

elseif(CASE STREQUAL "transcript")
  fenced_blocks("${readme}" "" transcript)
  file(WRITE "${WORK_DIR}/readme-transcript.txt" "${transcript}")
  expect_bytes("${readme}'s transcript block" "${expected}"
    "${WORK_DIR}/readme-transcript.txt" "${EXPECTED}")

elseif(CASE STREQUAL "italian")
  foreach(language IN ITEMS sh "")
    fenced_blocks("${readme}" "${language}" english_lines)
    fenced_blocks("${italian}" "${language}" italian_lines)
    # The marker of a block that the tests do not run is in each page's language.
    foreach(side IN ITEMS english_lines italian_lines)
      string(REGEX REPLACE "(^|\n)# (not run by the tests|non eseguito dai test): [^\n]*"
        "\\1# (the marker of a block not run by the tests)" ${side} "${${side}}")
    endforeach()
    file(WRITE "${WORK_DIR}/italian-blocks.txt" "${italian_lines}")
    if(language STREQUAL "sh")
      set(what "the command lines of ${italian}, against those of ${readme},")
    else()
      set(what "the transcript block of ${italian}, against that of ${readme},")
    endif()
    expect_bytes("${what}" "${english_lines}" "${WORK_DIR}/italian-blocks.txt")
  endforeach()

elseif(CASE STREQUAL "compile")
  if(CROSSCOMPILING)
    skip("a cross build: this machine's g++ makes programs for this machine only")
  endif()
  find_program(gxx g++)
  if(NOT gxx)
    skip("g++ is not installed here")
  endif()
  readme_line("g[+][+] " "g++ " compile)
  file(REMOVE_RECURSE "${WORK_DIR}/tree")
  file(COPY "${SOURCE_DIR}/automobile" "${SOURCE_DIR}/demo" DESTINATION "${WORK_DIR}/tree")
  separate_arguments(words UNIX_COMMAND "${compile}")
  run(COMMAND ${words} WORKING_DIRECTORY "${WORK_DIR}/tree" ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    fail("the README's compiler command failed (exit status ${status}), in ${WORK_DIR}/tree"
      "${errors}")
  endif()
  set(program "${WORK_DIR}/tree/automobile-demo")
  run(COMMAND "${program}" OUTPUT_FILE "${WORK_DIR}/stdout.txt")
  expect_status("${status}" 0)
  expect_bytes("the output of the program that the README's compiler command builds"
    "${expected}" "${WORK_DIR}/stdout.txt" "${EXPECTED}")

else()
  fail("unknown case")
endif()
