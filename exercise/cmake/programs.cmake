# The kit's own programs, the judge (giudice) and the launcher (kit-avvia), as the kit
# built them. The learner's code runs as the learner, and may write over them: a script
# in the judge's place would pass every rule, in this run and in the next ones. So each
# program is linked as PROGRAM.built, and its build records the SHA-256 of what it
# linked (PROGRAM.sha256) before it puts a copy in PROGRAM's place, in one rename:
#   cmake -DRECORD=FOLDER/PROGRAM.built -DPROGRAM=FOLDER/PROGRAM -P programs.cmake
# Included, it defines kit_copy_programs(FOLDER INTO RESULT [MEND]), which a check runs
# before each use of the programs: it copies both, from what FOLDER's build linked, into
# INTO, the check's own folder, and checks each copy against its record. With MEND, and
# wherever a copy is not as recorded, a program of FOLDER that is not as its build
# linked it is put back first (or, where what was linked was written over too, linked
# again). RESULT: the programs that were put back or linked again, empty when none was. The check runs its copies, which the learner's code that
# runs in the checks beside it does not write over between their check and their use.
# This holds against a car that replaces the kit's programs; a car that reads the kit
# and writes its records and copies too is beyond what the kit can check on a learner's
# own machine, where the learner's code can write whatever the learner can. There the
# teacher's grader, which keeps its judge out of the learner's reach, is the verdict.
cmake_minimum_required(VERSION 3.20...3.25)

set(kit_programs_names giudice kit-avvia)

# Puts a copy of `from` in `to`'s place in one rename, executable.
function(kit_put_in_place from to)
  get_filename_component(folder "${to}" DIRECTORY)
  get_filename_component(name "${from}" NAME)
  string(RANDOM LENGTH 8 token)
  set(scratch "${folder}/.copia-${token}")
  file(MAKE_DIRECTORY "${scratch}")
  file(COPY "${from}" DESTINATION "${scratch}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE
    OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(RENAME "${scratch}/${name}" "${to}")
  file(REMOVE_RECURSE "${scratch}")
endfunction()

if(DEFINED RECORD)
  file(SHA256 "${RECORD}" sum)
  file(WRITE "${PROGRAM}.sha256" "${sum}\n")
  kit_put_in_place("${RECORD}" "${PROGRAM}")
  return()
endif()

# The SHA-256 that `file` has, or "" when it cannot be read: read by a command of its
# own, whose failure is an answer, since a file the learner's code is writing over may
# go as it is read.
function(kit_sum file result)
  set(sum "")
  if(NOT IS_SYMLINK "${file}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E sha256sum "${file}"
      OUTPUT_VARIABLE sum ERROR_QUIET)
    string(REGEX REPLACE " .*" "" sum "${sum}")
  endif()
  set(${result} "${sum}" PARENT_SCOPE)
endfunction()

# The SHA-256 that FOLDER's build recorded for `program`, or "".
function(kit_recorded folder program result)
  set(recorded "")
  set(record "${folder}/${program}.sha256")
  if(EXISTS "${record}" AND NOT IS_SYMLINK "${record}" AND NOT IS_DIRECTORY "${record}")
    file(STRINGS "${record}" recorded LIMIT_COUNT 1 LIMIT_INPUT 100)
  endif()
  set(${result} "${recorded}" PARENT_SCOPE)
endfunction()

# Sets `result` to the programs in `folder` that are not as the build in `records`
# recorded them, each file read with `suffix` (".built" for what was linked).
function(kit_changed folder records suffix result)
  set(changed)
  foreach(program IN LISTS kit_programs_names)
    kit_recorded("${records}" ${program} recorded)
    kit_sum("${folder}/${program}${suffix}" sum)
    if(NOT sum MATCHES "^[0-9a-f]+$" OR NOT sum STREQUAL recorded)
      list(APPEND changed ${program})
    endif()
  endforeach()
  set(${result} "${changed}" PARENT_SCOPE)
endfunction()

# Puts back, in `folder`, each program that is not as it was linked; links again those
# whose linked file was written over too. Sets `result` to the programs it mended.
function(kit_mend_programs folder result)
  kit_changed("${folder}" "${folder}" "" changed)
  if(NOT changed)
    set(${result} "" PARENT_SCOPE)
    return()
  endif()
  # One check at a time mends them (ctest runs checks side by side); the others wait,
  # and find them mended.
  file(LOCK "${folder}/kit-programmi.lock" GUARD FUNCTION TIMEOUT 600 RESULT_VARIABLE locked)
  if(NOT locked EQUAL 0)
    message(FATAL_ERROR "errore del kit: non riesco a bloccare ${folder}: ${locked}")
  endif()
  kit_changed("${folder}" "${folder}" "" changed)
  kit_changed("${folder}" "${folder}" ".built" relink)
  foreach(program IN LISTS relink)
    file(REMOVE_RECURSE "${folder}/${program}.built")  # so that the build links it again
  endforeach()
  if(relink)
    unset(ENV{MAKEFLAGS})
    unset(ENV{MFLAGS})
    unset(ENV{MAKELEVEL})
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${folder}" --target ${relink}
      OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE built)
    if(NOT built EQUAL 0)
      message(FATAL_ERROR "errore del kit: non riesco a ricostruire ${relink} in ${folder}: ${out}")
    endif()
  endif()
  foreach(program IN LISTS changed)
    if(NOT program IN_LIST relink)
      kit_put_in_place("${folder}/${program}.built" "${folder}/${program}")
    endif()
  endforeach()
  set(${result} "${changed}" PARENT_SCOPE)
endfunction()

function(kit_copy_programs folder into result)
  set(mended)
  if(ARGC GREATER 3 AND ARGV3 STREQUAL "MEND")
    kit_mend_programs("${folder}" mended)
  endif()
  foreach(attempt RANGE 1 3)
    file(REMOVE_RECURSE "${into}")
    file(MAKE_DIRECTORY "${into}")
    set(copies)
    foreach(program IN LISTS kit_programs_names)
      # Copied and read here, in this process: the copies are the check's own.
      set(built "${folder}/${program}.built")
      set(sum "")
      if(EXISTS "${built}" AND NOT IS_SYMLINK "${built}" AND NOT IS_DIRECTORY "${built}")
        file(COPY "${built}" DESTINATION "${into}")
        file(RENAME "${into}/${program}.built" "${into}/${program}")
        file(SHA256 "${into}/${program}" sum)
      endif()
      kit_recorded("${folder}" ${program} recorded)
      if(sum STREQUAL "" OR NOT sum STREQUAL recorded)
        list(APPEND copies ${program})
      endif()
    endforeach()
    if(NOT copies)
      list(REMOVE_DUPLICATES mended)
      set(${result} "${mended}" PARENT_SCOPE)
      return()
    endif()
    kit_mend_programs("${folder}" changed)
    list(APPEND mended ${changed} ${copies})
  endforeach()
  message(FATAL_ERROR "errore del kit: le copie di ${copies} in ${into} non sono i programmi "
    "che il kit ha costruito in ${folder}")
endfunction()
