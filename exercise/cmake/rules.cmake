# Reads regole.tsv, the one list of the kit's rules, for the kit's CMake code and its
# scripts. kit_read_rules(FILE) sets, in the caller:
#   kit_rules                 the rules' numbers in the file's order (R00, R01, ...);
#   kit_rule_<N>_name         the test's name after the number (compila, ...);
#   kit_rule_<N>_sets         entrambi, due-forme or progetto;
#   kit_rule_<N>_it, _en      the rule in Italian and in English;
#   kit_rule_<N>_plain_it, _plain_en, _why_it, _why_en
#                             for a rule of two forms (or of progetto only), the plain
#                             form and why this project prefers its own, or empty.
# Lines starting with # are comments. A rule's text may not hold a ";", which CMake
# would take as a list separator: the reader refuses it rather than split the rule.
function(kit_read_rules file)
  file(READ "${file}" text)
  if(text MATCHES ";")
    message(FATAL_ERROR "${file}: a ';' in a rule's text (not allowed, CMake splits on it)")
  endif()
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(rules)
  foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REPLACE "\t" ";" columns "${line}")
    list(LENGTH columns count)
    if(count LESS 5)
      message(FATAL_ERROR "${file}: fewer than 5 tab-separated columns in: ${line}")
    endif()
    list(GET columns 0 number)
    list(GET columns 1 name)
    list(GET columns 2 sets)
    list(GET columns 3 italian)
    list(GET columns 4 english)
    if(NOT number MATCHES "^R[0-9][0-9]$" OR NOT sets MATCHES "^(entrambi|due-forme|progetto)$")
      message(FATAL_ERROR "${file}: not a rule's number and sets: ${line}")
    endif()
    list(APPEND rules ${number})
    set(kit_rule_${number}_name "${name}" PARENT_SCOPE)
    set(kit_rule_${number}_sets "${sets}" PARENT_SCOPE)
    set(kit_rule_${number}_it "${italian}" PARENT_SCOPE)
    set(kit_rule_${number}_en "${english}" PARENT_SCOPE)
    set(index 5)
    foreach(field IN ITEMS plain_it plain_en why_it why_en)
      set(value "")
      if(index LESS count)
        list(GET columns ${index} value)
      endif()
      set(kit_rule_${number}_${field} "${value}" PARENT_SCOPE)
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set(kit_rules "${rules}" PARENT_SCOPE)
endfunction()
