# Runs automobile-guida's page in headless Chromium (pagina.mjs drives it) and checks it.
#   cmake -DCASE=NAME -DPAGE=FILE -DNODE=FILE -DWORK_DIR=DIR [-DSCRIPTS=DIR -DSCRIPT=NAME]
#         [-DREADME=FILE] -P web_test.cmake
# The cases:
#   replay         the script SCRIPTS/SCRIPT.guida run through the page's file input, from
#                  file://: the car's text and the errors, byte for byte, are SCRIPT.out
#                  and SCRIPT.err (a missing .err means nothing), and SCRIPT.together
#                  where there is one: the terminal program's expected files, which its
#                  own tests (guida.*) check too; edit those, never for the page alone;
#   static-server  the same from a static server on 127.0.0.1, and a request of the page
#                  to that server refused by the page's own Content-Security-Policy;
#   ending-word    esci in a file run through the page: the lines after it do not run;
#                  and a file's last line without a line end runs;
#   state-picture  a session typed with the keyboard: after each line the picture shows
#                  the gear, the fuel, the engine and the last refusal (the car's, or a
#                  bad line's error); the arrow keys recall the lines typed, after a
#                  reload too; lines pasted together run one by one; a new car has no
#                  refusal; Ctrl-D ends the session, Ricomincia starts a new one, and
#                  a reload runs the session's lines again (none after Ricomincia);
#   layout         at 390x844 (a phone) and 1366x900: no sideways scroll, the picture
#                  and the input line in the first screen, the newest output shown;
#                  screenshots in WORK_DIR/layout-390x844.png and layout-1366x900.png;
#   readme-transcript README's session copied whole and pasted: the car's answers are
#                  README's;
#   readme-session the session of README, typed: the console shows what README shows
#                  after the banner; the page is then kept as WORK_DIR/readme-session.png.
# Any case fails when the page asks for anything but itself or has a script error.
cmake_minimum_required(VERSION 3.20...3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../helpers.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../guida/session.cmake")

require(CASE PAGE NODE WORK_DIR)
find_tool(chromium PACKAGE chromium NAMES chromium chromium-browser google-chrome)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(driver "${CMAKE_CURRENT_LIST_DIR}/pagina.mjs")

# Runs the driver in `mode` with the further arguments, its output in `result`.
function(drive result mode)
  run(COMMAND "${NODE}" "${driver}" "${chromium}" "${WORK_DIR}/profile" "${PAGE}" ${mode} ${ARGN}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 300)
  if(NOT status EQUAL 0)
    fail("the page's driver failed (exit ${status}):" "${errors}")
  endif()
  set(${result} "${output}" PARENT_SCOPE)
endfunction()

# Sets `result` to the file SCRIPTS/`name`, or to "" where it is missing.
function(expected_text name result)
  set(text "")
  if(EXISTS "${SCRIPTS}/${name}")
    file(READ "${SCRIPTS}/${name}" text)
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Sets `result` to the member at the JSON path after `json`, failing with the report
# where there is none.
function(member result json)
  string(JSON value ERROR_VARIABLE problem GET "${json}" ${ARGN})
  if(problem)
    fail("the driver's report has no ${ARGN}: ${problem}" "${json}")
  endif()
  set(${result} "${value}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "replay" OR CASE STREQUAL "static-server")
  require(SCRIPTS SCRIPT)
  set(server)
  if(CASE STREQUAL "static-server")
    set(server http)
  endif()
  drive(ignored replay "${SCRIPTS}/${SCRIPT}.guida" "${WORK_DIR}/page" ${server})
  foreach(kind IN ITEMS out err together)
    if(kind STREQUAL "together" AND NOT EXISTS "${SCRIPTS}/${SCRIPT}.together")
      continue()
    endif()
    expected_text("${SCRIPT}.${kind}" wanted)
    expect_bytes("the page's ${kind}" "${wanted}" "${WORK_DIR}/page.${kind}"
      "tests/guida/scripts/${SCRIPT}.${kind}")
  endforeach()
  message("ok: ${SCRIPT}.guida through the page gives its .out and .err")

elseif(CASE STREQUAL "ending-word")
  # esci in a file ends the session there: the line after it does not run.
  file(WRITE "${WORK_DIR}/esci.guida" "GetSerbatoio()\nesci\nGetSerbatoio()\nVolare()\n")
  drive(ignored replay "${WORK_DIR}/esci.guida" "${WORK_DIR}/page")
  expect_bytes("the page's out" "0\n" "${WORK_DIR}/page.out")
  expect_bytes("the page's err" "" "${WORK_DIR}/page.err")
  message("ok: esci in a file ends the session")
  # A file whose last line has no line end: that line runs too.
  file(WRITE "${WORK_DIR}/senza-fine.guida" "GetSerbatoio()\nSetSerbatoio(3)")
  drive(ignored replay "${WORK_DIR}/senza-fine.guida" "${WORK_DIR}/page")
  expect_bytes("the page's out" "0\n0\n" "${WORK_DIR}/page.out")
  message("ok: a last line without a line end runs")

elseif(CASE STREQUAL "state-picture")
  # Each step: what is typed and Enter (or keys, with "keys:"; text pasted, "paste:";
  # a button clicked, "click:"; the page reloaded, "reload"), then the gear, litres,
  # engine and last refusal the picture shows after it, and what the input line holds.
  set(none "nessuno")
  set(unknown "chiamata sconosciuta Salimarcia: forse intendevi SaliMarcia()?")
  set(steps
    "SetSerbatoio(30)|0|30|Motore spento|${none}|"
    "AvviaMotore()|0|30|Motore acceso|${none}|"
    "SaliMarcia()|1|30|Motore acceso|${none}|"
    "ScalaMarcia()|1|30|Motore acceso|riga 4: Sei in prima marcia|"
    "SetSerbatoio(16)|1|30|Motore acceso|riga 5: Il carburante eccede il livello massimo|"
    "SetSerbatoio(15)|1|45|Motore acceso|riga 5: Il carburante eccede il livello massimo|"
    "Salimarcia()|1|45|Motore acceso|riga 7: ${unknown}|"
    "keys:ArrowUp|1|45|Motore acceso|riga 7: ${unknown}|Salimarcia()"
    "keys:ArrowUp|1|45|Motore acceso|riga 7: ${unknown}|SetSerbatoio(15)"
    "keys:ArrowDown,ArrowDown|1|45|Motore acceso|riga 7: ${unknown}|"
    "SaliMarcia()|2|45|Motore acceso|riga 7: ${unknown}|"
    "keys:ArrowUp,Enter,ArrowUp,Enter,ArrowUp,Enter|5|45|Motore acceso|riga 7: ${unknown}|"
    "SaliMarcia()|5|45|Motore acceso|riga 12: Sei in quinta marcia|"
    "SetSerbatoio(-45)|5|0|Motore acceso|riga 12: Sei in quinta marcia|"
    "Automobile(\"Fiat\", \"rosso\", 7)|0|0|Motore spento|${none}|"
    "paste:SetSerbatoio(7)\nSaliMarcia()\nScala|1|7|Motore spento|${none}|Scala"
    "keys:ArrowUp|1|7|Motore spento|${none}|SaliMarcia()"
    "keys:ArrowDown|1|7|Motore spento|${none}|Scala"
    "Marcia()|1|7|Motore spento|riga 17: Sei in prima marcia|"
    "keys:Ctrl-D|1|7|Motore spento|riga 17: Sei in prima marcia|"
    "click:ricomincia|0|0|Motore spento|${none}|"
    "SaliMarcia()|1|0|Motore spento|${none}|"
    "reload|1|0|Motore spento|${none}|"
    "keys:ArrowUp|1|0|Motore spento|${none}|SaliMarcia()"
    "keys:ArrowUp|1|0|Motore spento|${none}|ScalaMarcia()"
    "click:ricomincia|0|0|Motore spento|${none}|ScalaMarcia()"
    "reload|0|0|Motore spento|${none}|")
  set(json "[]")
  set(count 0)
  foreach(step IN LISTS steps)
    string(REPLACE "|" ";" parts "${step}")
    list(GET parts 0 typed)
    if(typed MATCHES "^keys:(.*)$")
      string(REPLACE "," "\",\"" keys "${CMAKE_MATCH_1}")
      string(JSON json SET "${json}" ${count} "{\"keys\":[\"${keys}\"]}")
    elseif(typed MATCHES "^paste:(.*)$")
      string(REPLACE "\n" "\\n" pasted "${CMAKE_MATCH_1}")
      string(JSON json SET "${json}" ${count} "{\"paste\":\"${pasted}\"}")
    elseif(typed MATCHES "^click:(.*)$")
      string(JSON json SET "${json}" ${count} "{\"click\":\"${CMAKE_MATCH_1}\"}")
    elseif(typed STREQUAL "reload")
      string(JSON json SET "${json}" ${count} "{\"reload\":true}")
    else()
      string(REPLACE "\\" "\\\\" quoted "${typed}")
      string(REPLACE "\"" "\\\"" quoted "${quoted}")
      string(JSON json SET "${json}" ${count} "\"${quoted}\"")
    endif()
    math(EXPR count "${count} + 1")
  endforeach()
  file(WRITE "${WORK_DIR}/steps.json" "${json}")
  drive(report type "${WORK_DIR}/steps.json" "${WORK_DIR}/state-picture.png")

  set(fields marcia litri motore rifiuto)
  set(values 0 0 "Motore spento" "${none}")
  member(start "${report}" 0 picture)
  foreach(field value IN ZIP_LISTS fields values)
    member(got "${start}" ${field})
    if(NOT got STREQUAL value)
      fail("before any line, the picture's ${field} is [${got}], not [${value}]" "${start}")
    endif()
  endforeach()
  set(index 0)
  foreach(step IN LISTS steps)
    math(EXPR index "${index} + 1")
    string(REPLACE "|" ";" parts "${step}")
    list(GET parts 0 typed)
    list(GET parts 1 gear)
    list(GET parts 2 litres)
    list(GET parts 3 engine)
    list(GET parts 4 refusal)
    list(GET parts 5 input)
    member(after "${report}" ${index})
    member(picture "${after}" picture)
    member(got_input "${after}" input)
    member(shown "${after}" console)
    set(wanted_gear_cell "[\"${gear}\"]")
    member(got_gear_cell "${picture}" marciaInserita)
    string(REGEX REPLACE "[ \n]" "" got_gear_cell "${got_gear_cell}")
    set(values "${gear}" "${litres}" "${engine}" "${refusal}")
    foreach(field value IN ZIP_LISTS fields values)
      member(got "${picture}" ${field})
      if(NOT got STREQUAL value)
        fail("after [${typed}], the picture's ${field} is [${got}], not [${value}]"
          "the console shows:\n${shown}")
      endif()
    endforeach()
    # The engine's light, which only its colour shows, follows its words.
    member(light "${picture}" luce)
    if((engine STREQUAL "Motore acceso" AND NOT light STREQUAL "1") OR
       (engine STREQUAL "Motore spento" AND NOT light STREQUAL "0"))
      fail("after [${typed}], the engine's light is [${light}] for [${engine}]")
    endif()
    if(NOT got_gear_cell STREQUAL wanted_gear_cell)
      fail("after [${typed}], the gear shown lit is ${got_gear_cell}, not ${wanted_gear_cell}")
    endif()
    member(ended "${picture}" finita)
    if(typed STREQUAL "keys:Ctrl-D" AND NOT ended STREQUAL "ON")
      fail("Ctrl-D at an empty line did not end the session")
    endif()
    if(NOT got_input STREQUAL input)
      fail("after [${typed}], the input line holds [${got_input}], not [${input}]")
    endif()
  endforeach()
  member(full "${report}" 6 picture livello)
  member(empty "${report}" 14 picture livello)
  if(NOT full STREQUAL "100%" OR NOT empty STREQUAL "0%")
    fail("the fuel gauge is ${full} full with 45 litres and ${empty} with none, not 100% and 0%")
  endif()
  message("ok: the picture followed the ${count} steps typed")

elseif(CASE STREQUAL "readme-session")
  require(README)
  # README's session: the command, the banner, then each prompt with the line typed.
  page_session("${README}" text)
  split_first_line("${text}" "\n" banner text)  # the terminal's, which the page words its own way
  set(wanted "${text}")
  set(json "[]")
  set(count 0)
  while(NOT text STREQUAL "")
    split_first_line("${text}" "\n" line text)
    if(line MATCHES "^> (.*)\n$")
      string(REPLACE "\\" "\\\\" quoted "${CMAKE_MATCH_1}")
      string(REPLACE "\"" "\\\"" quoted "${quoted}")
      string(JSON json SET "${json}" ${count} "\"${quoted}\"")
      math(EXPR count "${count} + 1")
    endif()
  endwhile()
  file(WRITE "${WORK_DIR}/steps.json" "${json}")
  set(screenshot "${WORK_DIR}/readme-session.png")
  drive(report type "${WORK_DIR}/steps.json" "${screenshot}")
  math(EXPR last "${count}")
  member(shown "${report}" ${last} console)
  file(WRITE "${WORK_DIR}/shown.txt" "${shown}")
  expect_bytes("the page's console after README's session" "${wanted}" "${WORK_DIR}/shown.txt"
    "${README}")
  message("ok: README's session, typed in the page; the page is in ${screenshot}")

elseif(CASE STREQUAL "layout")
  # On a phone (390x844) and a laptop (1366x900), after 30 lines at the laptop's size: no
  # sideways scroll, the picture and the input line in the first screen, the newest line
  # of the console shown, Ricomincia on one line. The screenshots stay in WORK_DIR.
  foreach(size IN ITEMS 390x844 1366x900)
    string(REPLACE "x" ";" wh "${size}")
    list(GET wh 0 width)
    list(GET wh 1 height)
    drive(report layout ${width} ${height} "${WORK_DIR}/layout-${size}.png")
    foreach(field IN ITEMS scrollWidth innerWidth innerHeight statoTop statoBottom rigaBottom
        ricominciaHeight newestShown)
      member(${field} "${report}" ${field})
    endforeach()
    if(scrollWidth GREATER innerWidth)
      fail("at ${size} the page is ${scrollWidth} px wide, wider than the screen's ${innerWidth}")
    endif()
    if(statoBottom GREATER innerHeight OR rigaBottom GREATER innerHeight)
      fail("at ${size} the picture ends at ${statoBottom} and the input line at ${rigaBottom}, "
        "below the first screen's ${innerHeight}")
    endif()
    if(NOT newestShown STREQUAL "ON")
      fail("at ${size} the console does not show its newest line")
    endif()
    if(ricominciaHeight GREATER 40)
      fail("at ${size} Ricomincia is ${ricominciaHeight} px high: it wraps")
    endif()
    message("ok (${size}): ${scrollWidth} px wide of ${innerWidth}, the picture and the input "
      "line in view, the newest line shown; ${WORK_DIR}/layout-${size}.png")
  endforeach()

elseif(CASE STREQUAL "readme-transcript")
  require(README)
  # README's session copied whole, banner, prompts and answers, and pasted: the car gives
  # the answers README shows, as when typed.
  page_session("${README}" text)
  set(pasted "${text}")
  split_first_line("${text}" "\n" banner text)
  set(answers "")
  while(NOT text STREQUAL "")
    split_first_line("${text}" "\n" line text)
    if(NOT line MATCHES "^>( |\n)" AND NOT line MATCHES "^riga [0-9]+: ")
      string(APPEND answers "${line}")
    endif()
  endwhile()
  string(JSON json SET "[]" 0 "{}")
  string(JSON json SET "${json}" 0 paste "\"\"")
  string(REPLACE "\\" "\\\\" quoted "${pasted}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "\n" "\\n" quoted "${quoted}")
  string(JSON json SET "${json}" 0 paste "\"${quoted}\"")
  file(WRITE "${WORK_DIR}/steps.json" "${json}")
  drive(report type "${WORK_DIR}/steps.json" "${WORK_DIR}/readme-transcript.png")
  member(shown "${report}" 1 uscita)
  file(WRITE "${WORK_DIR}/shown.txt" "${shown}")
  expect_bytes("the car's answers to README's session pasted" "${answers}" "${WORK_DIR}/shown.txt"
    "${README}")
  member(console "${report}" 1 console)
  message("ok: README's session, pasted whole, gives its answers")

else()
  fail("unknown case")
endif()
