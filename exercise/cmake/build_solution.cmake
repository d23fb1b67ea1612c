# The kit's build step: compiles the learner's code in the inner build INNER_BINARY,
# quietly, and writes RESULT, a CMake file that R00.compila reads. Never fails because of
# the learner's code: a car that does not compile is R00's failure, not the build's.
#   cmake -DINNER_SOURCE=DIR -DINNER_BINARY=DIR -DGENERATOR=NAME [-DMAKE_PROGRAM=FILE]
#         -DCOMPILER=FILE [-DTOOLCHAIN=FILE] [-DFLAGS=FLAGS] -DCHECKS=DIR -DHEADER=FILE -DCAR=FILE -DMAIN=FILE
#         -DROOT=DIR -DRULES=SET -DRESULT=FILE
#         -DBUILD_DIR=DIR -P build_solution.cmake
# The learner's code is compiled with the kit's compiler and flags (-D_GLIBCXX_DEBUG, a
# sanitizer, as the learner chose them). Two targets, each with its log: programma (the
# learner's main.cpp and automobile.cpp) and controlli (the kit's driver of the learner's
# car).
cmake_minimum_required(VERSION 3.20...3.25)

file(MAKE_DIRECTORY "${INNER_BINARY}")
set(configure_log "${INNER_BINARY}/configura.log")
set(configure "${CMAKE_COMMAND}" -S "${INNER_SOURCE}" -B "${INNER_BINARY}" -G "${GENERATOR}"
  "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DKIT_CHECKS=${CHECKS}"
  "-DKIT_HEADER=${HEADER}" "-DKIT_CAR=${CAR}"
  "-DKIT_MAIN=${MAIN}" "-DKIT_ROOT=${ROOT}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
if(MAKE_PROGRAM)
  list(APPEND configure "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
endif()
if(TOOLCHAIN)  # a cross build's, for Windows with MinGW-w64 on Linux
  list(APPEND configure "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
execute_process(COMMAND ${configure} OUTPUT_FILE "${configure_log}" ERROR_FILE "${configure_log}"
  RESULT_VARIABLE configured)

set(result "set(kit_configured \"${configured}\")\nset(kit_configure_log \"${configure_log}\")\n")
set(failed)
foreach(target IN ITEMS programma controlli intestazione)
  set(log "${INNER_BINARY}/${target}.log")
  if(configured EQUAL 0)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${INNER_BINARY}" --target ${target}
      OUTPUT_FILE "${log}" ERROR_FILE "${log}" RESULT_VARIABLE built)
  else()
    set(built "not configured")
    file(WRITE "${log}" "")
  endif()
  if(NOT built EQUAL 0 AND NOT target STREQUAL "intestazione")  # only R00's note
    list(APPEND failed ${target})
  endif()
  string(APPEND result "set(kit_${target}_built \"${built}\")\nset(kit_${target}_log \"${log}\")\n")
endforeach()
file(WRITE "${RESULT}" "${result}")

if(NOT configured EQUAL 0)
  message("kit (regole ${RULES}): la configurazione della soluzione non riesce, vedi ${configure_log}")
elseif(failed)
  message("kit (regole ${RULES}): la soluzione non compila, ctest lo mostra in R00.compila")
else()
  # The folder quoted for a POSIX shell where it needs it (a space, a quote), so that the
  # line pastes as it is.
  set(folder "${BUILD_DIR}")
  if(NOT folder MATCHES "^[A-Za-z0-9_./+,:@%=-]+$")
    string(REPLACE "'" "'\\''" folder "${folder}")
    set(folder "'${folder}'")
  endif()
  message("kit (regole ${RULES}): la soluzione compila. Ora: ctest --test-dir ${folder} --output-on-failure")
endif()
