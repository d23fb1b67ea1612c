# cmake/contract.cmake's own test: on a copy of the project's files, each change that
# it must catch is planted, and it must fail naming the files; and its update must write
# a message changed in automobile/contract.tsv in every copy.
#   cmake -DWORK_DIR=DIR -DSOURCE_DIR=DIR [-DBUILD_DIR=DIR] -P contract_test.cmake
# The plants, one at a time, each on a fresh copy:
#   a message changed in the car alone      contract.copies fails, naming the car and
#                                           every file that still says the old words;
#   a message changed in contract.tsv alone contract.copies fails, naming the copies;
#                                           after the update it passes, and no file says
#                                           the old words any more;
#   a copy left behind by hand              the one file named, not the others;
#   a member function added to the header   contract.members fails, naming each need.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")
require(WORK_DIR SOURCE_DIR)
set(script "${SOURCE_DIR}/cmake/contract.cmake")
# The message that the plants change, the one in fifth, whatever its words now.
set(name quinta)
file(STRINGS "${SOURCE_DIR}/automobile/contract.tsv" rows REGEX "^messaggio\t${name}\t" ENCODING UTF-8)
string(REGEX REPLACE "^messaggio\t[^\t]+\t\"(.*)\"$" "\\1" old "${rows}")
set(new "Un messaggio nuovo, già cambiato")

# Each plant is made on a fresh copy of the source tree, here.
set(tree "${WORK_DIR}/tree")

# Runs contract.cmake on the tree with the arguments given; sets `status` and `said`.
macro(contract)
  run(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${tree}" ${ARGN} -P "${script}"
    OUTPUT_VARIABLE said_out ERROR_VARIABLE said_err)
  set(said "${said_out}${said_err}")
endmacro()

# The copies of the message, as the record lists them.
file(STRINGS "${SOURCE_DIR}/automobile/contract-copies.tsv" rows REGEX "^${name}\t" ENCODING UTF-8)
set(copies)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^[^\t]*\t[^\t]*\t([^\t]*)\t.*" "\\1" file "${row}")
  list(APPEND copies "${file}")
endforeach()
list(LENGTH copies count)
if(count LESS 10)
  fail("automobile/contract-copies.tsv records ${count} copies of \"${old}\", where the project has more")
endif()

copy_source_tree("${tree}")
contract()
expect_status("${status}" 0)

# The car alone: the car is named, and so is every file that still says the old words.
copy_source_tree("${tree}")
plant("${tree}" automobile/automobile.cpp "${old}" "${new}")
contract(-DCASE=copies)
list(REMOVE_ITEM copies automobile/automobile.cpp)
set(still)
foreach(file IN LISTS copies)
  list(APPEND still "${file} (")
endforeach()
expect_caught("the message changed in the car alone" "${status}" "${said}"
  "automobile/automobile.cpp states ${name} \"${old}\" 0 times" ${still})

# contract.tsv alone, then the update.
copy_source_tree("${tree}")
plant("${tree}" automobile/contract.tsv "\"${old}\"" "\"${new}\"")
contract(-DCASE=copies)
expect_caught("the message changed in contract.tsv alone" "${status}" "${said}"
  "still say \"${old}\"" ${copies})
contract(-DUPDATE=ON)
expect_status("${status}" 0)
contract()
if(NOT status EQUAL 0)
  fail("after the update, contract.cmake still fails" "${said}")
endif()
foreach(file IN LISTS copies ITEMS automobile/automobile.cpp)
  file(READ "${tree}/${file}" text)
  string(FIND "${text}" "${old}" at)
  if(NOT at EQUAL -1)
    fail("after the update, ${file} still says \"${old}\"")
  endif()
endforeach()

# One copy left behind when the others were changed by hand: only it is named.
copy_source_tree("${tree}")
plant("${tree}" automobile/contract.tsv "\"${old}\"" "\"${new}\"")
contract(-DUPDATE=ON)
plant("${tree}" docs/gears.dot "${new}" "${old}")
contract(-DCASE=copies)
expect_caught("one copy left behind" "${status}" "${said}"
  "docs/gears.dot states ${name} \"${new}\" 0 times" NOT "README.md states")

# A member function in the header alone.
copy_source_tree("${tree}")
plant("${tree}" automobile/automobile.hpp "  void AvviaMotore() noexcept;\n"
  "  void AvviaMotore() noexcept;\n  void SpegniMotore() noexcept;\n")
contract(-DCASE=members)
expect_caught("a member function in the header alone" "${status}" "${said}"
  "SpegniMotore: tests/automobile_test.cpp has no call"
  "SpegniMotore: exercise/regole.tsv has no rule"
  "SpegniMotore: README.md has no row" "SpegniMotore: README.it.md has no row"
  "SpegniMotore: README.md has no `SpegniMotore` in its glossary"
  "SpegniMotore: interprete/*.cpp has no call" "SpegniMotore: guida/README.md has no line"
  "SpegniMotore: exercise/checks/*.cpp has no check"
  "SpegniMotore: exercise/starter/automobile.hpp has no declaration")
# An exemption, with its reason, answers for its need alone.
file(APPEND "${tree}/automobile/contract.tsv"
  "esenzione\tSpegniMotore\tstarter\tthe learner's car stays as it is\n")
contract(-DCASE=members)
expect_caught("a member function exempt from the starter" "${status}" "${said}"
  "SpegniMotore: README.md has no row" NOT "SpegniMotore: exercise/starter")
message("ok: contract.cmake catches each planted change, and its update writes every copy")
