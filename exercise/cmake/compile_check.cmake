# R00.compila: did the learner's code compile? Reads what the build step wrote (RESULT)
# and, when something did not compile, shows only the first errors, each with its file
# and line, and an Italian hint for the usual messages.
#   cmake -DRESULT=FILE -DRULES=progetto|esercizio -DRULES_FILE=regole.tsv [-DVERDICT=FILE]
#         -P compile_check.cmake
# Exits 0 either way, so that no CMake error text follows the message: a failure is the
# message's first line, "Regole: SET", and VERDICT, when given, gets 1 (0 when it
# compiled), which the kit's test exits with.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/rules.cmake")
kit_read_rules("${RULES_FILE}")

set(shown_errors 3)  # the first errors shown; the rest are in the log

# Prints R00's failure: the set, the rule, then the texts given, joined as one message.
if(VERDICT)
  file(WRITE "${VERDICT}" "0\n")
endif()

function(fail_compile)
  if(VERDICT)
    file(WRITE "${VERDICT}" "1\n")
  endif()
  set(text "")
  math(EXPR last "${ARGC} - 1")
  foreach(index RANGE ${last})
    string(APPEND text "${ARGV${index}}")  # each whole, its own ";" kept
  endforeach()
  message("Regole: ${RULES}\nR00 ${kit_rule_R00_name}: ${kit_rule_R00_it}\n\n${text}")
endfunction()

if(NOT EXISTS "${RESULT}")
  fail_compile("La soluzione non è ancora stata compilata.\n"
    "Suggerimento: prima di ctest esegui cmake --build sulla stessa cartella.")
  return()
endif()
include("${RESULT}")
if(NOT kit_configured EQUAL 0)
  file(READ "${kit_configure_log}" log LIMIT 4000)
  fail_compile("La configurazione della soluzione non è riuscita (${kit_configure_log}):\n${log}")
  return()
endif()
if(kit_programma_built EQUAL 0 AND kit_controlli_built EQUAL 0)
  if(DEFINED kit_intestazione_built AND NOT kit_intestazione_built EQUAL 0)
    # Passing, with a note: the header compiles only after what the .cpp files include.
    message("Nota: la tua intestazione compila solo dopo gli #include dei file che la "
      "includono (in ${kit_intestazione_log} l'errore quando è il primo #include): "
      "l'intestazione include da sé ciò che usa, come #include <string> per std::string.")
  endif()
  return()
endif()

if(NOT kit_programma_built EQUAL 0)
  set(log_file "${kit_programma_log}")
  set(intro "La tua auto e il tuo main.cpp non compilano.")
else()
  set(log_file "${kit_controlli_log}")
  string(CONCAT intro "La tua auto e il tuo main.cpp compilano, ma l'intestazione non compila "
    "con i controlli del kit, che creano l'auto come Automobile macchina(\"Marca1\", \"giallo\", "
    "1200); e la usano da un altro file.")
endif()

# The compiler's error lines (g++ and clang++: "FILE:LINE:COLUMN: error: ..."; the
# linker: "undefined reference", "multiple definition"), the first few only.
# The log's lines as a list: a ";" or a bracket in the compiler's words would split or
# join list items, so they are stood in for until the lines are shown.
file(READ "${log_file}" log LIMIT 200000)
string(REPLACE ";" "{pv}" log "${log}")
string(REPLACE "[" "{aq}" log "${log}")
string(REPLACE "]" "{cq}" log "${log}")
string(REPLACE "\n" ";" lines "${log}")
set(errors)
set(count 0)
set(quoting OFF)  # after a shown error, the lines where g++ quotes the code ("  42 | ...")
foreach(line IN LISTS lines)
  if(line MATCHES ":[0-9]+(:[0-9]+)?: (fatal )?error: " OR line MATCHES "undefined reference to"
     OR line MATCHES "multiple definition of" OR line MATCHES "^ld: |: ld returned")
    set(quoting OFF)
    if(count LESS shown_errors)
      list(APPEND errors "${line}")
      set(quoting ON)
    endif()
    math(EXPR count "${count} + 1")
  elseif(quoting AND line MATCHES "^ +[0-9]* \\| ")
    list(APPEND errors "${line}")
  else()
    set(quoting OFF)
  endif()
endforeach()
if(count EQUAL 0)
  # No line of a known form: the log's last lines say what went wrong.
  list(LENGTH lines total)
  math(EXPR from "${total} - 10")
  if(from LESS 0)
    set(from 0)
  endif()
  list(SUBLIST lines ${from} 10 errors)
endif()

# A hint for each kind of message met in the log (the compiler's notes say more than its
# errors: "did you forget to '#include <iostream>'?"), in the order of this list. g++
# quotes with ‘’, so a name's quotes are matched as any bytes that are not a space.
set(hints)
string(REPLACE "{pv}" ";" all "${log}")
# g++ quotes with ‘’ or '', clang++ with ''.
if(all MATCHES "expected [^ ]*;")
  list(APPEND hints "manca un punto e virgola: alla fine di un'istruzione, o dopo la } che chiude una classe.")
endif()
if(all MATCHES "expected [^ ]*}|at end of input|qualified-id in declaration before|function-definition is not allowed here|function definition is not allowed here")
  list(APPEND hints "manca una parentesi graffa }: conta le { e le } della funzione o della classe indicata.")
endif()
if(all MATCHES "did you forget to [^ ]*#include|is defined in header|is not a member of [^ ]*std|no member named .* in namespace [^ ]*std")
  list(APPEND hints "manca un #include: std::cout vuole #include <iostream>, std::string #include <string>, printf #include <cstdio>.")
endif()
if(all MATCHES "was not declared in this scope|has not been declared|undeclared identifier|does not name a type|unknown type name")
  list(APPEND hints "un nome non è dichiarato: controlla come è scritto (maiuscole comprese), che il suo #include ci sia, e che l'auto si chiami Automobile.")
endif()
if(all MATCHES "undefined reference to|Undefined symbols")
  list(APPEND hints "una funzione è dichiarata ma non definita: scrivine il corpo in automobile.cpp, con il nome completo (Automobile::SaliMarcia) e la stessa forma della dichiarazione.")
endif()
if(all MATCHES "multiple definition of")
  list(APPEND hints "una funzione è definita due volte: nell'intestazione vanno le dichiarazioni, i corpi in automobile.cpp.")
endif()
if(all MATCHES "No such file or directory|file not found")
  list(APPEND hints "un file incluso non si trova: il nome nel #include deve essere quello del file, maiuscole comprese.")
endif()
if(all MATCHES "no matching function for call|no matching constructor")
  list(APPEND hints "una chiamata non corrisponde a nessuna funzione: controlla il numero e il tipo degli argomenti.")
endif()

set(text "${intro}\nI primi errori (${count} in tutto, il resto in ${log_file}):\n")
foreach(error IN LISTS errors)
  string(APPEND text "    ${error}\n")
endforeach()
string(REPLACE "{pv}" ";" text "${text}")
string(REPLACE "{aq}" "[" text "${text}")
string(REPLACE "{cq}" "]" text "${text}")
foreach(hint IN LISTS hints)
  string(APPEND text "Suggerimento: ${hint}\n")
endforeach()
fail_compile("${text}")
