# The kit's configure refuses a folder that is not a submission, saying in Italian and
# in English what it looked for and where.
#   cmake -DCASE=NAME -DKIT=exercise -DWORK_DIR=DIR -P refused_folder.cmake
# The cases, each a folder made in WORK_DIR:
#   missing-folder  a folder that does not exist;
#   empty-folder    a folder with nothing in it;
#   two-headers     automobile.hpp and Automobile.h side by side;
#   no-main         the car's two files, and no main.cpp.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../helpers.cmake")

set(folder "${WORK_DIR}/soluzione")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
if(CASE STREQUAL "missing-folder")
  set(italian "La cartella ${folder} non esiste")
  set(english "The folder ${folder} does not exist")
elseif(CASE STREQUAL "empty-folder")
  file(MAKE_DIRECTORY "${folder}")
  set(italian "Manca l'intestazione dell'auto: in ${folder} non c'è automobile.hpp o automobile.h")
  set(english "Missing the car's header: ${folder} holds no automobile.hpp or automobile.h")
elseif(CASE STREQUAL "two-headers")
  file(WRITE "${folder}/automobile.hpp" "")
  file(WRITE "${folder}/Automobile.h" "")
  set(italian "Troppi candidati per l'intestazione dell'auto in ${folder}: ${folder}/Automobile.h, ${folder}/automobile.hpp")
  set(english "More than one candidate for the car's header in ${folder}")
elseif(CASE STREQUAL "no-main")
  file(WRITE "${folder}/automobile.hpp" "")
  file(WRITE "${folder}/automobile.cpp" "")
  set(italian "Manca il programma dimostrativo: in ${folder} non c'è main.cpp")
  set(english "Missing the demonstration: ${folder} holds no main.cpp")
else()
  message(FATAL_ERROR "refused_folder.cmake: no case '${CASE}'")
endif()

run(COMMAND "${CMAKE_COMMAND}" -S "${KIT}" -B "${WORK_DIR}/build" "-DAUTOMOBILE_SOLUTION=${folder}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  fail("the configure accepted the folder")
endif()
# CMake wraps a long message: its words are compared with the line breaks undone.
string(REGEX REPLACE "[ \n]+" " " said "${err}")
foreach(language IN ITEMS italian english)
  string(FIND "${said}" "${${language}}" at)
  if(at EQUAL -1)
    fail("the configure's error does not say, in ${language}: ${${language}}" "${err}")
  endif()
endforeach()
