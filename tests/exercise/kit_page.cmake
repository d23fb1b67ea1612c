# The kit's page, exercise/README.md, says what the kit does.
#   cmake -DCASE=kit.page-rules -DKIT=exercise -DWORK_DIR=DIR [-DUPDATE=ON] -P kit_page.cmake
#   cmake -DCASE=kit.page-failure -DKIT=exercise -DWORK_DIR=DIR -DRUN=DIR -P kit_page.cmake
# The cases:
#   kit.page-rules    the rules' tables are regole.tsv's, as they stand: each sits between
#                     the lines "<!-- regole.tsv: NAME -->" and "<!-- fine -->" and must
#                     be the one made here from the list (with -DUPDATE=ON, the script
#                     writes them instead). The tables: regole (Italian), rules
#                     (English), forme and forms (the rules of two forms: the plain form
#                     and why this project prefers its own);
#   kit.page-failure  the failure shown, the page's first ```text block, is what R12
#                     writes on the car of RUN, a kit's build folder (the car that shifts
#                     down to neutral), byte for byte, and ctest's output of it holds
#                     no English line of ctest's or CMake's.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../helpers.cmake")
include("${KIT}/cmake/rules.cmake")
kit_read_rules("${KIT}/regole.tsv")
set(page "${KIT}/README.md")
file(MAKE_DIRECTORY "${WORK_DIR}")

if(CASE STREQUAL "kit.page-failure")
  file(READ "${page}" text)
  string(FIND "${text}" "\n```text\n" start)
  if(start EQUAL -1)
    fail("${page} has no ```text block")
  endif()
  math(EXPR start "${start} + 9")
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "\n```\n" end)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${text}" 0 ${end} shown)
  run(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${RUN}" -R "^R12\\." --output-on-failure
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # The learner's command shows the kit's words only: the test fails by its exit
  # status, with no English line of ctest's or CMake's about how it was told.
  if(out MATCHES "regular expression|Regex=|CMake Error")
    fail("R12's failure on ${RUN} carries ctest's or CMake's English words" "${out}")
  endif()
  set(legend "(· è uno spazio, ⏎ un a capo)\n")  # the message's last line
  string(FIND "${out}" "\nRegole: " from)
  string(FIND "${out}" "${legend}" to)
  if(from EQUAL -1 OR to EQUAL -1)
    fail("R12 on ${RUN} did not fail with a message" "${out}")
  endif()
  string(LENGTH "${legend}" legend_length)
  math(EXPR from "${from} + 1")
  math(EXPR length "${to} + ${legend_length} - ${from}")
  string(SUBSTRING "${out}" ${from} ${length} written)
  file(WRITE "${WORK_DIR}/failure.txt" "${shown}")
  expect_bytes("${page}'s failure, against what R12 writes," "${written}" "${WORK_DIR}/failure.txt")
  return()
endif()

set(command_line "cmake -DCASE=${CASE} -DKIT=${KIT} -DWORK_DIR=${WORK_DIR} -DUPDATE=ON -P ${CMAKE_CURRENT_LIST_FILE}")

set(sets_en_entrambi both)
set(sets_en_due-forme "both, two forms")
set(sets_en_progetto "progetto only")
set(sets_it_entrambi entrambi)
set(sets_it_due-forme "entrambi, due forme")
set(sets_it_progetto "solo progetto")

set(table_regole "| Regola | Test | Insiemi | Che cosa chiede |\n|---|---|---|---|\n")
set(table_rules "| Rule | Test | Sets | What it asks |\n|---|---|---|---|\n")
set(table_forme "| Regola | Forma semplice | Perché questo progetto preferisce l'altra |\n|---|---|---|\n")
set(table_forms "| Rule | Plain form | Why this project prefers its own |\n|---|---|---|\n")
foreach(rule IN LISTS kit_rules)
  set(sets ${kit_rule_${rule}_sets})
  set(test "`${rule}.${kit_rule_${rule}_name}`")
  foreach(text IN ITEMS it en plain_it plain_en why_it why_en)
    if(kit_rule_${rule}_${text} MATCHES "\\|")
      fail("regole.tsv: a '|' in ${rule}'s text, which would split the page's table")
    endif()
  endforeach()
  string(APPEND table_regole "| ${rule} | ${test} | ${sets_it_${sets}} | ${kit_rule_${rule}_it} |\n")
  string(APPEND table_rules "| ${rule} | ${test} | ${sets_en_${sets}} | ${kit_rule_${rule}_en} |\n")
  if(NOT sets STREQUAL "entrambi")
    string(APPEND table_forme
      "| ${rule} | ${kit_rule_${rule}_plain_it} | ${kit_rule_${rule}_why_it} |\n")
    string(APPEND table_forms
      "| ${rule} | ${kit_rule_${rule}_plain_en} | ${kit_rule_${rule}_why_en} |\n")
  endif()
endforeach()

file(READ "${page}" text)
set(updated "${text}")
foreach(name IN ITEMS regole rules forme forms)
  set(open "<!-- regole.tsv: ${name} -->\n")
  set(close "<!-- fine -->\n")
  string(FIND "${updated}" "${open}" start)
  if(start EQUAL -1)
    fail("${page} has no line <!-- regole.tsv: ${name} -->")
  endif()
  string(LENGTH "${open}" length)
  math(EXPR start "${start} + ${length}")
  string(SUBSTRING "${updated}" 0 ${start} before)
  string(SUBSTRING "${updated}" ${start} -1 after)
  string(FIND "${after}" "${close}" end)
  if(end EQUAL -1)
    fail("${page}: the table ${name} has no <!-- fine --> after it")
  endif()
  string(SUBSTRING "${after}" ${end} -1 after)
  set(updated "${before}${table_${name}}${after}")
endforeach()

if(UPDATE)
  file(WRITE "${page}" "${updated}")
  return()
endif()
file(WRITE "${WORK_DIR}/README.md" "${text}")
expect_bytes("${page}, against its tables made from regole.tsv (${command_line} writes them),"
  "${updated}" "${WORK_DIR}/README.md")
