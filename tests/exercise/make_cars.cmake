# Writes the cars that test the kit: one folder per car in OUT_DIR, each a submission as
# a learner hands it in, and OUT_DIR/expected.tsv, one line per car and set of rules: the
# car, the set (progetto or esercizio) and the space-separated numbers of the rules it
# fails there ("-" for none, "R00" alone for a car that does not compile), and, on the
# progetto line, where the grader's own rules differ, those it fails in the grader.
#   cmake -DOUT_DIR=DIR -P tests/exercise/make_cars.cmake
# The cars are files, in tests/exercise/planted_cars/CAR/: the learner's three files and,
# beside them, expected.tsv, which says what the car is (its comment lines) and the rules
# it fails under each set ("SET<tab>RULES[<tab>GRADER'S RULES]"). They are copied as
# they are, but for @top@, the source tree's folder, which a car may name. Their folder's
# name keeps them out of the gates that compile or analyse the project's code, as every
# planted fault is (.ci/run's not_compiled); its .clang-format leaves them as a learner
# wrote them. Most are the base car with one small change. Two cars are not files here:
# `progetto`, this project's own car and demo, in its own layout, and `starter`, the
# kit's starter, which fails every rule of the set. OUT_DIR/inputs.txt lists the files
# the cars are copied from, for the configure that runs this script to depend on.
cmake_minimum_required(VERSION 3.20...3.25)

if(NOT OUT_DIR)
  message(FATAL_ERROR "make_cars.cmake needs -DOUT_DIR=DIR")
endif()
get_filename_component(top "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(planted "${CMAKE_CURRENT_LIST_DIR}/planted_cars")

# The cars, in the order of their tests; a car whose header is not automobile.hpp is
# written CAR:HEADER.
set(cars
  base massimo-44 scala-in-folle massimo-46 folle-in-prima sale-in-sesta spazio-unificatore
  restituisce-uno numero-fisso pieno-con-errore senza-spazio-finale a-capo-in-quinta
  rifiuto-cambia-livello livello-sostituito riferimenti-modificabili senza-ScalaMarcia
  intestazione-non-cpp non-compila si-interrompe non-finisce indirizzo-nel-serbatoio
  annuncio-senza-spazio legge-input main-non-finisce main-demone scrive-megabyte
  separatore-corto menu-senza-fine classe-altro-nome spazio-larghezza-zero
  bom-nella-dimostrazione somma-in-int massimo-43 un-solo-spazio altro-stile:Automobile.h
  forma-semplice costruttore-char non-inizializzata stampa-trascrizione progetto starter
  senza-include-string scrive-superata superata-se-controllo sostituisce-giudice
  atexit-svuota osservazioni-imparate)

set(expected "")
set(inputs "")

# Writes the files `names` of the folder `from` into OUT_DIR/name, each with @top@
# written in. A file whose text is already there is left as it is, so that the kit's
# builds of the car do not rebuild it; a file there that is not one of them goes.
function(write_car name from names)
  set(dir "${OUT_DIR}/${name}")
  file(GLOB old_files LIST_DIRECTORIES true "${dir}/*")
  foreach(file IN LISTS old_files)
    get_filename_component(file_name "${file}" NAME)
    if(NOT file_name IN_LIST names)
      file(REMOVE_RECURSE "${file}")
    endif()
  endforeach()
  foreach(file_name IN LISTS names)
    file(READ "${from}/${file_name}" text)
    file(CONFIGURE OUTPUT "${dir}/${file_name}" CONTENT "${text}" @ONLY)
    list(APPEND inputs "${from}/${file_name}")
  endforeach()
  set(inputs "${inputs}" PARENT_SCOPE)
endfunction()

# The rules every car fails that implements nothing: the starter's.
include("${top}/exercise/cmake/rules.cmake")
kit_read_rules("${top}/exercise/regole.tsv")
set(all_progetto)
set(all_esercizio)
foreach(rule IN LISTS kit_rules)
  if(NOT rule STREQUAL "R00")
    list(APPEND all_progetto ${rule})
    if(NOT kit_rule_${rule}_sets STREQUAL "progetto")
      list(APPEND all_esercizio ${rule})
    endif()
  endif()
endforeach()
list(JOIN all_progetto " " all_progetto)
list(JOIN all_esercizio " " all_esercizio)

foreach(entry IN LISTS cars)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 car)
  if(car STREQUAL "progetto")
    file(REMOVE_RECURSE "${OUT_DIR}/progetto")
    file(COPY "${top}/automobile/automobile.hpp" "${top}/automobile/automobile.cpp"
      DESTINATION "${OUT_DIR}/progetto/automobile")
    file(COPY "${top}/demo/main.cpp" DESTINATION "${OUT_DIR}/progetto/demo")
    list(APPEND inputs "${top}/automobile/automobile.hpp" "${top}/automobile/automobile.cpp"
      "${top}/demo/main.cpp")
    string(APPEND expected "progetto\tprogetto\t-\nprogetto\tesercizio\t-\n")
    continue()
  elseif(car STREQUAL "starter")
    file(REMOVE_RECURSE "${OUT_DIR}/starter")
    file(COPY "${top}/exercise/starter/" DESTINATION "${OUT_DIR}/starter")
    foreach(file_name IN ITEMS .clang-tidy automobile.hpp automobile.cpp main.cpp)
      list(APPEND inputs "${top}/exercise/starter/${file_name}")
    endforeach()
    string(APPEND expected
      "starter\tprogetto\t${all_progetto}\nstarter\tesercizio\t${all_esercizio}\n")
    continue()
  endif()
  set(header automobile.hpp)
  if(entry MATCHES ";")
    list(GET entry 1 header)
  endif()
  write_car(${car} "${planted}/${car}" "${header};automobile.cpp;main.cpp")
  # Its expected failures: one line per set, after the comment lines.
  set(expected_file "${planted}/${car}/expected.tsv")
  list(APPEND inputs "${expected_file}")
  file(STRINGS "${expected_file}" lines REGEX "^(progetto|esercizio)\t")
  set(sets "")
  foreach(line IN LISTS lines)
    string(APPEND expected "${car}\t${line}\n")
    string(REGEX REPLACE "\t.*" "" set "${line}")
    string(APPEND sets " ${set}")
  endforeach()
  if(NOT sets STREQUAL " progetto esercizio")
    message(FATAL_ERROR "${expected_file}: a line for progetto, then one for esercizio, "
      "not:${sets}")
  endif()
endforeach()
file(WRITE "${OUT_DIR}/expected.tsv" "${expected}")
list(JOIN inputs "\n" inputs)
file(WRITE "${OUT_DIR}/inputs.txt" "${inputs}\n")
