# Builds the host project in tests/host on the car, as a user's own program would be,
# runs it, and checks its output byte for byte.
# Usage:
#   cmake -DCASE=installed|subdirectory -DAUTOMOBILE=DIR -DHOST_SOURCE_DIR=DIR
#         -DWORK_DIR=DIR -DEXPECTED=FILE -DLINE_END=LF|CRLF -DGENERATOR=NAME -DCONFIG=NAME
#         -DEXECUTABLE_SUFFIX=SUFFIX -DLIBDIR=DIR [-DMAKE_PROGRAM=FILE] [-DTOOLCHAIN_FILE=FILE]
#         [-DCXX_COMPILER=FILE] [-DHOST_FLAGS=FLAGS] -P host_test.cmake -- [LAUNCHER...]
# installed: AUTOMOBILE is an install prefix, found with find_package; its package is in
# LIBDIR/cmake/automobile.
# subdirectory: AUTOMOBILE is the source tree, added with add_subdirectory; the host
# must then get the car and nothing else, and keep its own (empty) build type.
cmake_minimum_required(VERSION 3.20...3.25)

include("${CMAKE_CURRENT_LIST_DIR}/check_output.cmake")

words_after_separator(launcher)
if(NOT CASE MATCHES "^(installed|subdirectory)$" OR NOT AUTOMOBILE OR NOT HOST_SOURCE_DIR
   OR NOT WORK_DIR OR NOT EXPECTED OR NOT LINE_END OR NOT GENERATOR OR NOT CONFIG OR NOT LIBDIR)
  message(FATAL_ERROR "usage: see the head of host_test.cmake")
endif()

set(build "${WORK_DIR}/build")
set(package_dir "${AUTOMOBILE}/${LIBDIR}/cmake/automobile")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# No CMAKE_BUILD_TYPE: the host's stays its own, here empty.
set(configure -S "${HOST_SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
foreach(setting IN ITEMS MAKE_PROGRAM TOOLCHAIN_FILE CXX_COMPILER)
  if(${setting})
    list(APPEND configure "-DCMAKE_${setting}=${${setting}}")
  endif()
endforeach()
if(HOST_FLAGS)
  list(APPEND configure "-DCMAKE_CXX_FLAGS=${HOST_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${HOST_FLAGS}")
endif()
if(CASE STREQUAL "subdirectory")
  list(APPEND configure "-DAUTOMOBILE_SOURCE_DIR=${AUTOMOBILE}")
elseif(TOOLCHAIN_FILE)
  # A cross toolchain finds packages only below its target's root; name the package's folder.
  list(APPEND configure "-Dautomobile_DIR=${package_dir}")
else()
  list(APPEND configure "-DCMAKE_PREFIX_PATH=${AUTOMOBILE}")
endif()

# Runs cmake with the given arguments and fails, showing all it wrote, unless it succeeds.
function(run_cmake what)
  execute_process(COMMAND "${CMAKE_COMMAND}" ${ARGN}
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    fail("${what} exited ${status}" "${log}")
  endif()
endfunction()

run_cmake("configuring the host" ${configure})
run_cmake("building the host" --build "${build}" --config "${CONFIG}")

set(host "${build}/host${EXECUTABLE_SUFFIX}")
if(NOT EXISTS "${host}")
  set(host "${build}/${CONFIG}/host${EXECUTABLE_SUFFIX}")  # a multi-config generator's
endif()
execute_process(COMMAND ${launcher} "${host}"
  OUTPUT_FILE "${WORK_DIR}/stdout" ERROR_FILE "${WORK_DIR}/stderr" RESULT_VARIABLE status)
file(READ "${EXPECTED}" expected)
with_line_ends("${expected}" "${LINE_END}" expected)
expect_bytes("the host's standard output" "${expected}" "${WORK_DIR}/stdout")
expect_bytes("the host's standard error" "" "${WORK_DIR}/stderr")
expect_status("${status}" 0)

# The car's warning flags are its own build's; the host's code is compiled without them.
if(EXISTS "${build}/compile_commands.json")
  file(READ "${build}/compile_commands.json" commands)
  string(REGEX MATCH "\"command\": \"[^\"]*main\\.cpp\"" host_command "${commands}")
  if(NOT host_command)
    fail("no compile command for the host's main.cpp in compile_commands.json")
  endif()
  if(host_command MATCHES "-Wconversion|-Werror")
    fail("the car's build options reached the host's code" "${host_command}")
  endif()
endif()

if(CASE STREQUAL "installed")
  # Any 1.x asks for this package; another major version does not get it.
  set(version_file "${package_dir}/automobileConfigVersion.cmake")
  foreach(wanted IN ITEMS 1.0 1 0.9 2.0)
    set(PACKAGE_FIND_VERSION ${wanted})
    string(REGEX MATCH "^[0-9]+" PACKAGE_FIND_VERSION_MAJOR ${wanted})
    set(PACKAGE_VERSION_COMPATIBLE)
    include("${version_file}")
    if(wanted MATCHES "^1" AND NOT PACKAGE_VERSION_COMPATIBLE)
      fail("automobile ${PACKAGE_VERSION} refuses a request for version ${wanted}")
    elseif(NOT wanted MATCHES "^1" AND PACKAGE_VERSION_COMPATIBLE)
      fail("automobile ${PACKAGE_VERSION} accepts a request for version ${wanted}")
    endif()
  endforeach()
else()
  # The host's own build type, left empty, stays empty.
  file(STRINGS "${build}/CMakeCache.txt" build_type REGEX "^CMAKE_BUILD_TYPE:")
  if(build_type AND NOT build_type STREQUAL "CMAKE_BUILD_TYPE:STRING=")
    fail("the car changed the host's build type" "${build_type}")
  endif()

  # The car's library is the one target it adds: no demo, benchmark, tests or GoogleTest.
  # Makefile and Ninja generators keep a folder NAME.dir for each target they build.
  file(GLOB_RECURSE target_dirs LIST_DIRECTORIES true RELATIVE "${build}" "${build}/*")
  list(FILTER target_dirs INCLUDE REGEX "/[^/]+\\.dir$")
  set(targets)
  foreach(dir IN LISTS target_dirs)
    get_filename_component(name "${dir}" NAME_WE)
    list(APPEND targets ${name})
  endforeach()
  list(SORT targets)
  if(GENERATOR MATCHES "Makefiles|Ninja" AND NOT targets STREQUAL "automobile;host")
    fail("the host builds targets other than automobile and its own host" "${targets}")
  endif()
  file(GLOB_RECURSE demo "${build}/automobile-demo*")
  if(demo)
    fail("the host built the car's demonstration" "${demo}")
  endif()

  # Nor do any install rules come with it.
  run_cmake("installing the host" --install "${build}" --config "${CONFIG}"
    --prefix "${WORK_DIR}/installed")
  file(GLOB_RECURSE installed "${WORK_DIR}/installed/*")
  if(installed)
    fail("installing the host installs the car's files" ${installed})
  endif()
endif()

message("ok (${CASE})")
