# kit_find_solution(DIR) finds the learner's three files in DIR and sets, in the caller,
# solution_header, solution_car and solution_main (absolute paths), and solution_root, DIR. DIR holds them all,
# or holds automobile/ (header and automobile.cpp) and demo/ (main.cpp), as this project
# lays them out. File names are matched in any case (Automobile.h, AUTOMOBILE.CPP), as
# learners on Windows and macOS name them. Anything missing or ambiguous stops the
# configure with a message in Italian and in English.

# Stops the configure: `italian` and `english` say what is wrong.
function(kit_solution_error italian english)
  message(FATAL_ERROR "${italian}\n${english}\n"
    "Uso / usage: cmake -S exercise -B out/exercise -DAUTOMOBILE_SOLUTION=CARTELLA\n")
endfunction()

# Sets `result` to the files in `dir` whose lower-case name is one of the names after
# `result`. The folder is listed, not globbed for a pattern, since a pattern's case
# cannot be ignored.
function(kit_files_named dir result)
  file(GLOB entries LIST_DIRECTORIES false "${dir}/*")
  set(found)
  foreach(entry IN LISTS entries)
    get_filename_component(name "${entry}" NAME)
    string(TOLOWER "${name}" name)
    if(name IN_LIST ARGN)
      list(APPEND found "${entry}")
    endif()
  endforeach()
  list(SORT found)
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

# Sets `result` to the one file in `dir` named as the names after `what` say, or stops:
# `what_it` and `what_en` name it in the message.
function(kit_one_file dir what_it what_en result)
  kit_files_named("${dir}" found ${ARGN})
  list(LENGTH found count)
  list(JOIN ARGN " o " names_it)
  list(JOIN ARGN " or " names_en)
  if(count EQUAL 0)
    kit_solution_error(
      "Manca ${what_it}: in ${dir} non c'è ${names_it} (maiuscole o minuscole)."
      "Missing ${what_en}: ${dir} holds no ${names_en} (in any case).")
  elseif(count GREATER 1)
    list(JOIN found ", " all)
    kit_solution_error(
      "Troppi candidati per ${what_it} in ${dir}: ${all}. Tienine uno solo."
      "More than one candidate for ${what_en} in ${dir}: ${all}. Keep only one.")
  endif()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

function(kit_find_solution dir)
  if(dir STREQUAL "")
    kit_solution_error(
      "Manca -DAUTOMOBILE_SOLUTION=CARTELLA: la cartella con automobile.hpp (o .h), automobile.cpp e main.cpp."
      "Missing -DAUTOMOBILE_SOLUTION=DIR: the folder with automobile.hpp (or .h), automobile.cpp and main.cpp.")
  endif()
  # A relative folder is the learner's, from where they typed the command: the cache
  # already made it absolute from the current folder, as a PATH entry given on the
  # command line; this covers a value set another way.
  get_filename_component(dir "${dir}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${dir}")
    kit_solution_error(
      "La cartella ${dir} non esiste (AUTOMOBILE_SOLUTION)."
      "The folder ${dir} does not exist (AUTOMOBILE_SOLUTION).")
  endif()
  if(IS_DIRECTORY "${dir}/automobile" AND IS_DIRECTORY "${dir}/demo")
    set(car_dir "${dir}/automobile")
    set(main_dir "${dir}/demo")
  else()
    set(car_dir "${dir}")
    set(main_dir "${dir}")
  endif()
  kit_one_file("${car_dir}" "l'intestazione dell'auto" "the car's header" header
    automobile.hpp automobile.h)
  kit_one_file("${car_dir}" "il codice dell'auto" "the car's source" car automobile.cpp)
  kit_one_file("${main_dir}" "il programma dimostrativo" "the demonstration" main main.cpp)
  set(solution_header "${header}" PARENT_SCOPE)
  set(solution_car "${car}" PARENT_SCOPE)
  set(solution_main "${main}" PARENT_SCOPE)
  set(solution_root "${dir}" PARENT_SCOPE)
endfunction()
