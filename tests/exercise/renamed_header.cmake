# A header renamed after the kit was configured (automobile.h become automobile.hpp, as
# the configure's words invite) is found again at the next build, which compiles it:
# R00.compila passes, with no configure by hand in between.
#   cmake -DKIT=exercise -DWORK_DIR=DIR [-DPROGRAMS=DIR] -P renamed_header.cmake
# PROGRAMS: the judge and launcher that the project's build built for the kit's tests
# (AUTOMOBILE_KIT_PROGRAMS), which this case does not need to build again.
cmake_minimum_required(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../helpers.cmake")

set(folder "${WORK_DIR}/soluzione")
set(build "${WORK_DIR}/build")
build_jobs(jobs)  # the builds take the cores the suite has
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${folder}")
# The starter, its header named automobile.h.
foreach(name IN ITEMS automobile.cpp main.cpp)
  file(READ "${KIT}/starter/${name}" text)
  string(REPLACE "#include \"automobile.hpp\"" "#include \"automobile.h\"" text "${text}")
  file(WRITE "${folder}/${name}" "${text}")
endforeach()
file(COPY_FILE "${KIT}/starter/automobile.hpp" "${folder}/automobile.h")
run(COMMAND "${CMAKE_COMMAND}" -S "${KIT}" -B "${build}" "-DAUTOMOBILE_SOLUTION=${folder}"
  "-DAUTOMOBILE_KIT_PROGRAMS=${PROGRAMS}" OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_status("${status}" 0)
run(COMMAND "${CMAKE_COMMAND}" --build "${build}" --parallel ${jobs}
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_status("${status}" 0)

# Renamed, and the includes with it.
file(RENAME "${folder}/automobile.h" "${folder}/automobile.hpp")
foreach(name IN ITEMS automobile.cpp main.cpp)
  file(READ "${folder}/${name}" text)
  string(REPLACE "#include \"automobile.h\"" "#include \"automobile.hpp\"" text "${text}")
  file(WRITE "${folder}/${name}" "${text}")
endforeach()
run(COMMAND "${CMAKE_COMMAND}" --build "${build}" --parallel ${jobs}
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_status("${status}" 0)
run(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${build}" -R "^R00\\." --output-on-failure
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("after the header was renamed, R00 does not pass at the next build" "${out}")
endif()
