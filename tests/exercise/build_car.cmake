# Configures and builds the kit on one car, as a learner does, and keeps what each step
# printed and its status in BUILD_DIR/kit-build, for check_car.cmake to check. Run by the
# project's build (tests/exercise/CMakeLists.txt), so that the suite's compiles are the
# build's and its tests only run the kit; it never fails: a failing step is the test's
# failure, shown by check_car.cmake.
#   cmake -DKIT=exercise -DSOLUTION=DIR -DRULES=progetto|esercizio -DBUILD_DIR=DIR
#         [-DPROGRAMS=DIR] [-DCOMPILED=DIR] [-DTIMEOUT=SECONDS] [-DGENERATOR=NAME]
#         [-DCOMPILER=FILE] -P build_car.cmake
# PROGRAMS is the folder of the judge and launcher built once for every car
# (AUTOMOBILE_KIT_PROGRAMS), COMPILED the folder where the kit compiled this car under
# the other set (AUTOMOBILE_KIT_COMPILED); without them the kit builds its own. TIMEOUT
# is the checks' AUTOMOBILE_CHECK_TIMEOUT; without it, the kit's default.
cmake_minimum_required(VERSION 3.20...3.25)

set(record "${BUILD_DIR}/kit-build")
# The kit's build runs one job at a time, the project's build running several of these:
# a make above it hands it no jobserver it could use.
unset(ENV{MAKEFLAGS})
unset(ENV{MFLAGS})
unset(ENV{MAKELEVEL})
file(REMOVE_RECURSE "${record}")
set(configure "${CMAKE_COMMAND}" -S "${KIT}" -B "${BUILD_DIR}" "-DAUTOMOBILE_SOLUTION=${SOLUTION}"
  "-DAUTOMOBILE_RULES=${RULES}" "-DAUTOMOBILE_KIT_PROGRAMS=${PROGRAMS}" "-DAUTOMOBILE_KIT_COMPILED=${COMPILED}")
if(GENERATOR AND NOT EXISTS "${BUILD_DIR}/CMakeCache.txt")
  list(APPEND configure -G "${GENERATOR}")
endif()
if(COMPILER)
  list(APPEND configure "-DCMAKE_CXX_COMPILER=${COMPILER}")
endif()
if(TIMEOUT)
  list(APPEND configure "-DAUTOMOBILE_CHECK_TIMEOUT=${TIMEOUT}")
else()
  list(APPEND configure -UAUTOMOBILE_CHECK_TIMEOUT)
endif()
execute_process(COMMAND ${configure} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
file(WRITE "${record}/configure.out" "${out}")
file(WRITE "${record}/configure.err" "${err}")
if(status EQUAL 0)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE built)
  file(WRITE "${record}/build.out" "${out}${err}")
  file(WRITE "${record}/build.status" "${built}")
endif()
# Written last: its time is the build's output, for the project's build to compare.
file(WRITE "${record}/configure.status" "${status}")
