# Builds on the car as a user does, runs what was built, and checks its output byte for byte.
#   cmake -DCASE=NAME -DCONFIGURE=ARGS -DCONFIG=NAME -DWORK_DIR=DIR [-DLAUNCHER=COMMAND]
#         [the case's own inputs, below] -P host_test.cmake
# CONFIGURE holds the arguments that configure a project as the calling build is
# configured (generator, compiler, flags, standard); CONFIG is the configuration built;
# WORK_DIR is emptied first; LAUNCHER runs the programs built (an emulator).
# The inputs that the cases take:
#   PREFIX            the car installed there, its package and .pc file in PREFIX/LIBDIR
#   SOURCE_DIR        the car's source tree
#   HOST_DIR          a project of a user's own (tests/host), whose programs must write
#                     the file EXPECTED with line ends LINE_END (LF or CRLF)
#   PROJECT_VERSION   the car's version, as its project() says
#   COMPILE, LINK     a compiler command line and link flags, for building by hand;
#                     EXECUTABLE_SUFFIX, the suffix of a program's file name
#   CAN_LINK_STATIC   the calling build's answer to the car's check of a static link
#                     (AUTOMOBILE_CAN_LINK_STATIC), reused where the car is configured
# The cases:
#   installed       HOST_DIR's project finds the car at PREFIX with find_package; the
#                   project VERSIONS_PROJECT asks find_package for versions of it;
#   older-standard  HOST_DIR's project, asking for C++14, finds the car at PREFIX and
#                   is compiled as C++17, which the car asks for;
#   subdirectory    HOST_DIR's project adds the car's source tree SOURCE_DIR, and must
#                   get the library and nothing else (the script TARGET_LISTER lists them);
#   pkg-config      HOST_DIR's sources are compiled by hand with COMPILE and the flags that
#                   pkg-config gives for the car at PREFIX, then linked with LINK;
#   lib64           the car's project SOURCE_DIR installed with CMAKE_INSTALL_LIBDIR=lib64
#                   into a prefix of its own, found there by find_package (searching
#                   lib64 as the script SEARCH_LIB64 makes it) and by pkg-config (with
#                   COMPILE and LINK, when given);
#   user-choices    the car's own project SOURCE_DIR, built as a user may choose to build
#                   it; its demonstration must write EXPECTED;
#   tests-off       the car's own project SOURCE_DIR, configured with the tests on, then
#                   off, then on again in the same folder: with them off ctest finds no
#                   test at all, not the earlier configure's;
#   page            each code block of the page PAGE that a line <!-- tests/host/FILE -->
#                   marks is byte for byte SOURCE_DIR/tests/host/FILE, and the page
#                   shows every file of HOST_DIR's project.
cmake_minimum_required(VERSION 3.20...3.25)

include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")

require(CASE CONFIGURE CONFIG WORK_DIR)
# The configuration that the functions below build and read; a case may choose its own.
set(config "${CONFIG}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Runs cmake with the given arguments and fails, showing all it wrote, unless it succeeds.
function(run_cmake what)
  run(COMMAND "${CMAKE_COMMAND}" ${ARGN} OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status STREQUAL "0")
    fail("${what} exited ${status}" "${log}")
  endif()
endfunction()

# The answers of the car's own configure checks, as the calling build found them with the
# same compiler and flags (CAN_LINK_STATIC: whether a static C++ link works), for a
# configure of the car's project, which then does not compile its probe again.
set(car_checks)
if(NOT CAN_LINK_STATIC STREQUAL "")
  set(car_checks "-DAUTOMOBILE_CAN_LINK_STATIC=${CAN_LINK_STATIC}")
endif()

# Configures the project in `source` into the folder `build` as the calling build is
# configured, with the further arguments given (which win over CONFIGURE's), and builds
# `config`. CMake's file API then describes the build system, whatever the generator.
function(configure_and_build source build)
  file(WRITE "${build}/.cmake/api/v1/query/codemodel-v2" "")
  run_cmake("configuring ${source}" -S "${source}" -B "${build}" ${CONFIGURE} ${ARGN})
  build_jobs(jobs)
  run_cmake("building ${source}" --build "${build}" --config "${config}" --parallel ${jobs})
endfunction()

# Configures and builds HOST_DIR's project into `build` on the car installed at
# `prefix`, with its package in `package_dir`, and the further arguments given.
function(build_host_on_installed_car build prefix package_dir)
  if(CONFIGURE MATCHES "-DCMAKE_TOOLCHAIN_FILE=")
    # A cross toolchain finds packages only below its target's root; name the package's folder.
    configure_and_build("${HOST_DIR}" "${build}" "-Dautomobile_DIR=${package_dir}" ${ARGN})
  else()
    configure_and_build("${HOST_DIR}" "${build}" "-DCMAKE_PREFIX_PATH=${prefix}" ${ARGN})
  endif()
endfunction()

# Sets `result` to the file API's description (JSON) of `target` of the build in the
# folder `build`, in `config`, or in the only configuration of a single-configuration build.
function(describe_target build target result)
  set(reply "${build}/.cmake/api/v1/reply")
  file(GLOB indexes "${reply}/index-*.json")
  list(SORT indexes)
  list(GET indexes -1 index)  # the newest, should there be more than one
  file(READ "${index}" json)
  string(JSON codemodel_file GET "${json}" reply codemodel-v2 jsonFile)
  file(READ "${reply}/${codemodel_file}" codemodel)
  string(JSON configurations LENGTH "${codemodel}" configurations)
  math(EXPR last_configuration "${configurations} - 1")
  foreach(c RANGE ${last_configuration})
    string(JSON name GET "${codemodel}" configurations ${c} name)
    if(NOT (configurations EQUAL 1 OR name STREQUAL config))
      continue()
    endif()
    string(JSON targets LENGTH "${codemodel}" configurations ${c} targets)
    math(EXPR last_target "${targets} - 1")
    foreach(t RANGE ${last_target})
      string(JSON name GET "${codemodel}" configurations ${c} targets ${t} name)
      if(name STREQUAL target)
        string(JSON target_file GET "${codemodel}" configurations ${c} targets ${t} jsonFile)
        file(READ "${reply}/${target_file}" description)
        set(${result} "${description}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  fail("the build in ${build} has no target ${target} in configuration ${config}")
endfunction()

# Sets `result` to the path of the file that `target` of the build in `build` makes.
function(target_artifact build target result)
  describe_target("${build}" ${target} description)
  string(JSON path GET "${description}" artifacts 0 path)
  if(NOT IS_ABSOLUTE "${path}")
    set(path "${build}/${path}")
  endif()
  set(${result} "${path}" PARENT_SCOPE)
endfunction()

# Sets `result` to the compile flags of the sources of `target` of the build in `build`,
# on one line.
function(target_compile_flags build target result)
  describe_target("${build}" ${target} description)
  set(flags)
  # The list of fragments is left out where there are none.
  string(JSON fragments ERROR_VARIABLE none
    LENGTH "${description}" compileGroups 0 compileCommandFragments)
  if(fragments GREATER 0)
    math(EXPR last "${fragments} - 1")
    foreach(f RANGE ${last})
      string(JSON fragment GET "${description}" compileGroups 0 compileCommandFragments ${f} fragment)
      string(APPEND flags " ${fragment}")
    endforeach()
  endif()
  set(${result} "${flags}" PARENT_SCOPE)
endfunction()

# Runs the program at `path` and fails unless it wrote exactly EXPECTED, with LINE_END's
# line ends, and exited 0.
function(expect_program_output path)
  file(READ "${EXPECTED}" expected)
  with_line_ends("${expected}" "${LINE_END}" expected)
  get_filename_component(name "${path}" NAME)
  run(COMMAND ${LAUNCHER} "${path}"
    OUTPUT_FILE "${WORK_DIR}/${name}.stdout" ERROR_FILE "${WORK_DIR}/${name}.stderr")
  expect_bytes("${name}'s standard output" "${expected}" "${WORK_DIR}/${name}.stdout"
    "${EXPECTED}")
  expect_bytes("${name}'s standard error" "" "${WORK_DIR}/${name}.stderr")
  expect_status("${status}" 0)
endfunction()

# Fails unless the host's two programs, built in `build`, make their report, the car's
# flags kept out of them.
function(expect_host_programs build)
  foreach(program IN ITEMS host host-shared)
    target_artifact("${build}" ${program} path)
    expect_program_output("${path}")
  endforeach()
  # The car's warning flags are its own build's; the host's code is compiled without them.
  target_compile_flags("${build}" host flags)
  if(flags MATCHES "-Wconversion|-Werror")
    fail("the car's build options reached the host's code:" "${flags}")
  endif()
endfunction()

# Fails unless installing the build in `build` puts no file anywhere.
function(expect_nothing_installed build)
  run_cmake("installing" --install "${build}" --config "${config}"
    --prefix "${WORK_DIR}/installed")
  file(GLOB_RECURSE installed "${WORK_DIR}/installed/*")
  if(installed)
    fail("installing installs files:" ${installed})
  endif()
endfunction()

# Sets `result` to the path of pkg-config (or pkgconf), or skips the case without it.
macro(find_pkg_config result)
  find_tool(${result} PACKAGE pkgconf NAMES pkg-config pkgconf)
endmacro()

# Compiles HOST_DIR's sources by hand with COMPILE and the flags that `pkg_config` gives
# for the car whose .pc file is in `pc_dir`, links them with LINK, and fails unless the
# program makes its report and pkg-config gives PROJECT_VERSION.
function(build_host_with_pkg_config pkg_config pc_dir)
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
  foreach(query IN ITEMS modversion cflags libs)
    run(COMMAND "${pkg_config}" --${query} automobile
      OUTPUT_VARIABLE ${query} ERROR_VARIABLE ${query} OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status STREQUAL "0")
      fail("pkg-config --${query} automobile exited ${status}" "${${query}}")
    endif()
  endforeach()
  if(NOT modversion STREQUAL PROJECT_VERSION)
    fail("pkg-config gives version '${modversion}', not ${PROJECT_VERSION}")
  endif()
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  separate_arguments(libs UNIX_COMMAND "${libs}")
  set(host "${WORK_DIR}/host${EXECUTABLE_SUFFIX}")
  run(COMMAND ${COMPILE} ${cflags} "${HOST_DIR}/main.cpp" "${HOST_DIR}/car_show.cpp"
    -o "${host}" ${libs} ${LINK} OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status STREQUAL "0")
    fail("compiling with pkg-config's flags exited ${status}" "${log}")
  endif()
  expect_program_output("${host}")
endfunction()

if(CASE STREQUAL "installed")
  require(PREFIX LIBDIR HOST_DIR EXPECTED LINE_END VERSIONS_PROJECT PROJECT_VERSION)
  set(package_dir "${PREFIX}/${LIBDIR}/cmake/automobile")
  build_host_on_installed_car("${WORK_DIR}/build" "${PREFIX}" "${package_dir}")
  expect_host_programs("${WORK_DIR}/build")

  # What find_package answers to each request, for the car's version 1.0.0, whose
  # version file says SameMajorVersion: a minimum in major version 1, or a range that
  # holds 1.0.0 and starts in major version 1.
  set(answers
    1.0 found
    1 found
    1.0...<2.0 found
    0.9 refused
    1.1 refused
    1.5 refused
    2.0 refused)
  if(NOT PROJECT_VERSION STREQUAL "1.0.0")
    fail("the car's version is ${PROJECT_VERSION}: write this case's answers for it")
  endif()
  set(requests)
  set(wanted "")
  while(answers)
    list(POP_FRONT answers request answer)
    list(APPEND requests "${request}")
    string(APPEND wanted "${request} ${answer}\n")
  endwhile()
  string(REPLACE ";" "," requests "${requests}")
  run_cmake("asking find_package for versions" -S "${VERSIONS_PROJECT}"
    -B "${WORK_DIR}/versions" ${CONFIGURE} "-Dautomobile_DIR=${package_dir}"
    "-DREQUESTS=${requests}")
  expect_bytes("what find_package found" "${wanted}" "${WORK_DIR}/versions/found.txt")

elseif(CASE STREQUAL "older-standard")
  require(PREFIX LIBDIR HOST_DIR EXPECTED LINE_END)
  # The host asks for ISO C++14, which the car's C++17 overrides: the flag is then always
  # written out, even where C++17 with extensions is the compiler's default.
  set(build "${WORK_DIR}/build")
  build_host_on_installed_car("${build}" "${PREFIX}" "${PREFIX}/${LIBDIR}/cmake/automobile"
    -DCMAKE_CXX_STANDARD=14 -DCMAKE_CXX_EXTENSIONS=OFF)
  foreach(target IN ITEMS host car-show)
    target_compile_flags("${build}" ${target} flags)
    if(NOT flags MATCHES "(^| )(-std=c\\+\\+17|[-/]std:c\\+\\+17)( |$)")
      fail("${target}, on a host asking for C++14, is not compiled as C++17:" "${flags}")
    endif()
  endforeach()
  expect_host_programs("${build}")

elseif(CASE STREQUAL "subdirectory")
  require(SOURCE_DIR HOST_DIR EXPECTED LINE_END TARGET_LISTER)
  set(build "${WORK_DIR}/build")
  # No CMAKE_BUILD_TYPE: the host's stays its own, here empty.
  configure_and_build("${HOST_DIR}" "${build}" "-DAUTOMOBILE_SOURCE_DIR=${SOURCE_DIR}"
    "-DCMAKE_PROJECT_automobile_host_INCLUDE=${TARGET_LISTER}")
  expect_host_programs("${build}")

  file(READ "${build}/car-targets.txt" targets)
  list(REMOVE_ITEM targets "")
  if(NOT targets STREQUAL "automobile")
    fail("the car's folders define targets other than automobile: ${targets}")
  endif()
  file(STRINGS "${build}/CMakeCache.txt" build_type REGEX "^CMAKE_BUILD_TYPE:")
  if(build_type AND NOT build_type STREQUAL "CMAKE_BUILD_TYPE:STRING=")
    fail("the car changed the host's build type" "${build_type}")
  endif()
  expect_nothing_installed("${build}")

elseif(CASE STREQUAL "pkg-config")
  require(PREFIX LIBDIR HOST_DIR EXPECTED LINE_END PROJECT_VERSION COMPILE)
  find_pkg_config(pkg_config)
  build_host_with_pkg_config("${pkg_config}" "${PREFIX}/${LIBDIR}/pkgconfig")

elseif(CASE STREQUAL "lib64")
  require(SOURCE_DIR HOST_DIR EXPECTED LINE_END PROJECT_VERSION SEARCH_LIB64)
  if(COMPILE)  # a compiler with g++'s command line: pkg-config's flags are for it
    find_pkg_config(pkg_config)
  endif()
  set(car "${WORK_DIR}/car")
  set(prefix "${WORK_DIR}/prefix")
  # Built as the calling build is: installing `config` then installs its package files.
  configure_and_build("${SOURCE_DIR}" "${car}" ${car_checks} -DCMAKE_BUILD_TYPE=${config}
    -DCMAKE_INSTALL_LIBDIR=lib64 -DBUILD_TESTING=OFF)
  run_cmake("installing the car" --install "${car}" --config "${config}" --prefix "${prefix}")
  # The library, its CMake package and its .pc file all in lib64, and nothing in lib.
  target_artifact("${car}" automobile archive)
  get_filename_component(archive "${archive}" NAME)
  foreach(file IN ITEMS "${archive}" cmake/automobile/automobileConfig.cmake
                        pkgconfig/automobile.pc)
    if(NOT EXISTS "${prefix}/lib64/${file}")
      file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
      fail("installing with CMAKE_INSTALL_LIBDIR=lib64 puts no lib64/${file}:" ${installed})
    endif()
  endforeach()
  if(EXISTS "${prefix}/lib")
    file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/lib/*")
    fail("installing with CMAKE_INSTALL_LIBDIR=lib64 still fills lib:" ${installed})
  endif()

  build_host_on_installed_car("${WORK_DIR}/build" "${prefix}"
    "${prefix}/lib64/cmake/automobile" "-DCMAKE_PROJECT_INCLUDE=${SEARCH_LIB64}")
  expect_host_programs("${WORK_DIR}/build")
  if(COMPILE)
    build_host_with_pkg_config("${pkg_config}" "${prefix}/lib64/pkgconfig")
  endif()

elseif(CASE STREQUAL "user-choices")
  require(SOURCE_DIR EXPECTED LINE_END)
  # A debug build, shared libraries where the project has a choice, and no install
  # rules: the debug build is kept, the car stays static, and nothing is installed.
  set(build "${WORK_DIR}/build")
  set(config Debug)
  configure_and_build("${SOURCE_DIR}" "${build}" ${car_checks} -DCMAKE_BUILD_TYPE=${config}
    -DBUILD_SHARED_LIBS=ON -DAUTOMOBILE_INSTALL=OFF -DBUILD_TESTING=OFF)
  target_compile_flags("${build}" automobile flags)
  if(NOT flags MATCHES "(^| )(-g|/Zi|/Z7)( |$)")
    fail("the car is not compiled for debugging in a Debug build:" "${flags}")
  endif()
  describe_target("${build}" automobile description)
  string(JSON type GET "${description}" type)
  if(NOT type STREQUAL "STATIC_LIBRARY")
    fail("the car is a ${type} with BUILD_SHARED_LIBS=ON, not a static library")
  endif()
  target_artifact("${build}" automobile-demo demo)
  expect_program_output("${demo}")
  expect_nothing_installed("${build}")

elseif(CASE STREQUAL "tests-off")
  require(SOURCE_DIR)
  set(build "${WORK_DIR}/build")
  foreach(testing IN ITEMS ON OFF ON)
    run_cmake("configuring with BUILD_TESTING=${testing}" -S "${SOURCE_DIR}" -B "${build}"
      ${CONFIGURE} ${car_checks} -DBUILD_TESTING=${testing})
    run(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${build}" -N
      OUTPUT_VARIABLE listed ERROR_VARIABLE listed)
    if(testing AND NOT listed MATCHES "Total Tests: [1-9]")
      fail("with the tests on, ctest -N lists no tests" "${listed}")
    elseif(NOT testing AND NOT listed MATCHES "Total Tests: 0\n")
      fail("with the tests off, ctest -N still lists tests" "${listed}")
    endif()
  endforeach()
  # And a run that asks for tests says that there are none.
  run_cmake("configuring with BUILD_TESTING=OFF" -S "${SOURCE_DIR}" -B "${build}"
    ${CONFIGURE} ${car_checks} -DBUILD_TESTING=OFF)
  run(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${build}" --no-tests=error
    OUTPUT_VARIABLE ran ERROR_VARIABLE ran)
  if(status STREQUAL "0" OR NOT ran MATCHES "No tests were found")
    fail("with the tests off, ctest --no-tests=error exits ${status}, not saying that "
      "no tests were found" "${ran}")
  endif()

elseif(CASE STREQUAL "page")
  require(PAGE SOURCE_DIR HOST_DIR)
  file(READ "${PAGE}" page)
  get_filename_component(page_name "${PAGE}" NAME)
  string(REGEX MATCHALL "<!-- tests/host/[^ ]+ -->\n" markers "${page}")
  set(shown)
  foreach(marker IN LISTS markers)
    string(REGEX REPLACE "^<!-- (.+) -->\n$" "\\1" file "${marker}")
    string(FIND "${page}" "${marker}" at)
    string(LENGTH "${marker}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${page}" ${at} -1 rest)
    if(NOT rest MATCHES "^```[a-z]*\n")
      fail("${page_name}: the line <!-- ${file} --> is not right before a code block")
    endif()
    string(LENGTH "${CMAKE_MATCH_0}" fence)
    string(SUBSTRING "${rest}" ${fence} -1 rest)
    string(FIND "${rest}" "\n```\n" end)
    if(end EQUAL -1)
      fail("${page_name}: the code block of ${file} has no end")
    endif()
    math(EXPR end "${end} + 1")  # the last line's line end is the file's own
    string(SUBSTRING "${rest}" 0 ${end} block)
    if(NOT EXISTS "${SOURCE_DIR}/${file}")
      fail("${page_name} shows ${file}, which does not exist")
    endif()
    file(READ "${SOURCE_DIR}/${file}" wanted)
    string(MAKE_C_IDENTIFIER "${file}" block_file)
    file(WRITE "${WORK_DIR}/${block_file}" "${block}")
    expect_bytes("${page_name}'s block for ${file}" "${wanted}" "${WORK_DIR}/${block_file}")
    list(APPEND shown "${SOURCE_DIR}/${file}")
  endforeach()
  file(GLOB project_files "${HOST_DIR}/CMakeLists.txt" "${HOST_DIR}/*.cpp" "${HOST_DIR}/*.hpp")
  foreach(file IN LISTS project_files)
    if(NOT file IN_LIST shown)
      fail("${page_name} does not show ${file}, which the host project builds")
    endif()
  endforeach()

else()
  fail("unknown case")
endif()

message("ok (${CASE})")
