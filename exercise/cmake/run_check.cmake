# Runs one rule's check in a process of its own and says in Italian how it ended.
#   cmake -DRULE=R05 -DRULES=progetto|esercizio -DRULES_FILE=regole.tsv -DCHECKS=FILE
#         -DPROGRAM=FILE -DTRANSCRIPT=FILE -DINPUT=FILE -DTIMEOUT=SECONDS -DWORK_DIR=DIR
#         -P run_check.cmake
# A failure prints "Regole: SET", the rule, and the check's message; a crash, a signal,
# an exit() in the middle or a check still running after TIMEOUT seconds fail the rule
# with what happened and the calls made until then. The script exits 0 either way, so
# that no CMake error text follows the message: the test fails on its first line
# (FAIL_REGULAR_EXPRESSION). It fails by itself only on the kit's own errors.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/rules.cmake")

set(kept 20000)  # bytes of a check's output shown, at most

kit_read_rules("${RULES_FILE}")
if(NOT RULE IN_LIST kit_rules)
  message(FATAL_ERROR "errore del kit: la regola ${RULE} non è in ${RULES_FILE}")
endif()
file(MAKE_DIRECTORY "${WORK_DIR}")
set(out "${WORK_DIR}/output.txt")
set(err "${WORK_DIR}/errors.txt")
file(REMOVE "${out}" "${err}")
execute_process(
  COMMAND "${CHECKS}" --gtest_filter=Regole.${RULE} --regole=${RULES} "--elenco=${RULES_FILE}"
    "--programma=${PROGRAM}" "--trascrizione=${TRANSCRIPT}"
  WORKING_DIRECTORY "${WORK_DIR}"
  INPUT_FILE "${INPUT}" OUTPUT_FILE "${out}" ERROR_FILE "${err}"
  TIMEOUT ${TIMEOUT}
  RESULT_VARIABLE result)

# The check's message, at most `kept` bytes of it, and its last line, which says how it
# ended.
set(output "")
set(ending "")
if(EXISTS "${out}")
  file(READ "${out}" output LIMIT ${kept})
  file(SIZE "${out}" size)
  math(EXPR tail "${size} - 40")
  if(tail LESS 0)
    set(tail 0)
  endif()
  file(READ "${out}" ending OFFSET ${tail})
endif()

# Prints the failure: the set, the rule, then `text`.
function(fail_rule text)
  message("Regole: ${RULES}\n"
    "${RULE} ${kit_rule_${RULE}_name}: ${kit_rule_${RULE}_it}\n\n${text}")
endfunction()

# The calls the check made, as it wrote them to standard error before each one.
function(calls_so_far result)
  set(shown "")
  if(EXISTS "${err}")
    file(STRINGS "${err}" lines REGEX "^@@chiamata: " LIMIT_INPUT ${kept})
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^@@chiamata: " "    " line "${line}")
      string(APPEND shown "${line}\n")
    endforeach()
  endif()
  if(shown STREQUAL "")
    set(shown "    (nessuna: prima della prima chiamata)\n")
  endif()
  set(${result} "Chiamate fino a quel punto:\n${shown}" PARENT_SCOPE)
endfunction()

if(ending MATCHES "@@kit: nessun-controllo")
  message(FATAL_ERROR "errore del kit: nessun controllo per la regola ${RULE} (Regole.${RULE})")
endif()
string(REGEX REPLACE "@@kit: [a-z-]+\n$" "" message "${output}")
string(LENGTH "${output}" length)
if(length GREATER_EQUAL kept)
  string(APPEND message "\n(... il resto non è mostrato)")
endif()

if(result STREQUAL "0" AND ending MATCHES "@@kit: superata\n$")
  if(NOT message STREQUAL "")
    message("${message}")  # a passing check's note: which form of the rule the car follows
  endif()
elseif(result STREQUAL "1" AND ending MATCHES "@@kit: fallita\n$")
  fail_rule("${message}")
else()
  calls_so_far(calls)
  if(result MATCHES "timeout")
    string(CONCAT what "Il controllo non è finito entro ${TIMEOUT} secondi, e il kit l'ha fermato.\n"
      "Suggerimento: forse un ciclo non finisce mai (un while la cui condizione resta vera).")
  elseif(result MATCHES "^[0-9]+$")
    string(CONCAT what "Il controllo si è fermato a metà: il programma è uscito con il codice ${result}.\n"
      "Suggerimento: le funzioni membro dell'auto non chiamano exit() né abort(), tornano a chi le chiama.")
  elseif(result MATCHES "Segmentation")
    string(CONCAT what "Il controllo si è interrotto: accesso alla memoria non valido (segmentation fault).\n"
      "Suggerimento: un puntatore nullo o non inizializzato, un indice fuori da un array, "
      "o una funzione che chiama se stessa senza fine.")
  elseif(result MATCHES "[Aa]bort")
    string(CONCAT what "Il controllo si è interrotto: il programma ha chiamato abort() (${result}).\n"
      "Suggerimento: un assert non rispettato, o un'eccezione che nessuno ha preso.")
  elseif(result MATCHES "Numerical|[Ff]loating")
    string(CONCAT what "Il controllo si è interrotto: un errore aritmetico, come una divisione "
      "intera per zero (${result}).")
  else()
    string(CONCAT what "Il controllo si è interrotto: ${result}.")
  endif()
  fail_rule("${calls}${what}")
endif()
