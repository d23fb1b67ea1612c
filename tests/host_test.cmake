# Builds on the car as a user does, runs what was built, and checks its output byte for byte.
#   cmake -DCASE=NAME -DAUTOMOBILE=DIR -DCONFIGURE=ARGS -DCONFIG=NAME -DHOST_DIR=DIR
#         -DEXPECTED=FILE -DLINE_END=LF|CRLF -DWORK_DIR=DIR [-DLAUNCHER=COMMAND]
#         [-DLIBDIR=DIR] [-DCOMPILE=COMMAND -DLINK=FLAGS -DEXECUTABLE_SUFFIX=SUFFIX]
#         -P host_test.cmake
# CONFIGURE holds the arguments that configure a project as the calling build is
# configured (generator, compiler, flags, standard); CONFIG is the configuration built.
# The cases:
#   installed     HOST_DIR's project finds the car installed at AUTOMOBILE (its package
#                 in LIBDIR/cmake/automobile) with find_package;
#   subdirectory  HOST_DIR's project adds the car's source tree AUTOMOBILE, and must get
#                 the library and nothing else;
#   pkg-config    HOST_DIR's sources are compiled by hand with COMPILE and the flags that
#                 pkg-config gives for the car installed at AUTOMOBILE, then linked with LINK;
#   user-choices  the car's own project AUTOMOBILE, built as a user may choose to build it.
cmake_minimum_required(VERSION 3.20...3.25)

include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")

foreach(variable IN ITEMS CASE AUTOMOBILE CONFIGURE CONFIG HOST_DIR EXPECTED LINE_END WORK_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "host_test.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(build "${WORK_DIR}/build")
file(READ "${EXPECTED}" expected)
with_line_ends("${expected}" "${LINE_END}" expected)

# Runs cmake with the given arguments and fails, showing all it wrote, unless it succeeds.
function(run_cmake what)
  run(COMMAND "${CMAKE_COMMAND}" ${ARGN} OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status STREQUAL "0")
    fail("${what} exited ${status}" "${log}")
  endif()
endfunction()

# Configures the project in `source` into `build` as the calling build is configured,
# with the further arguments given, and builds CONFIG. CMake's file API then describes
# the build system, whatever the generator.
function(configure_and_build source)
  file(WRITE "${build}/.cmake/api/v1/query/codemodel-v2" "")
  run_cmake("configuring ${source}" -S "${source}" -B "${build}" ${CONFIGURE} ${ARGN})
  run_cmake("building ${source}" --build "${build}" --config "${CONFIG}")
endfunction()

# Sets `result` to the file API's description (JSON) of `target` in CONFIG, or in the
# only configuration of a single-configuration build.
function(describe_target target result)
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
    if(NOT (configurations EQUAL 1 OR name STREQUAL CONFIG))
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
  fail("the build has no target ${target} in configuration ${CONFIG}")
endfunction()

# Sets `result` to the path of the file that `target` builds.
function(target_artifact target result)
  describe_target(${target} description)
  string(JSON path GET "${description}" artifacts 0 path)
  if(NOT IS_ABSOLUTE "${path}")
    set(path "${build}/${path}")
  endif()
  set(${result} "${path}" PARENT_SCOPE)
endfunction()

# Sets `result` to the compile flags of `target`'s sources, on one line.
function(target_compile_flags target result)
  describe_target(${target} description)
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

# Runs the program at `path` and fails unless it wrote exactly EXPECTED and exited 0.
function(expect_program_output path)
  get_filename_component(name "${path}" NAME)
  run(COMMAND ${LAUNCHER} "${path}"
    OUTPUT_FILE "${WORK_DIR}/${name}.stdout" ERROR_FILE "${WORK_DIR}/${name}.stderr")
  expect_bytes("${name}'s standard output" "${expected}" "${WORK_DIR}/${name}.stdout")
  expect_bytes("${name}'s standard error" "" "${WORK_DIR}/${name}.stderr")
  expect_status("${status}" 0)
endfunction()

# Fails unless the host's two programs make their report, the car's flags kept out of them.
function(expect_host_programs)
  foreach(program IN ITEMS host host-shared)
    target_artifact(${program} path)
    expect_program_output("${path}")
  endforeach()
  # The car's warning flags are its own build's; the host's code is compiled without them.
  target_compile_flags(host flags)
  if(flags MATCHES "-Wconversion|-Werror")
    fail("the car's build options reached the host's code:" "${flags}")
  endif()
endfunction()

# Fails unless installing the build puts no file anywhere.
function(expect_nothing_installed)
  run_cmake("installing" --install "${build}" --config "${CONFIG}"
    --prefix "${WORK_DIR}/installed")
  file(GLOB_RECURSE installed "${WORK_DIR}/installed/*")
  if(installed)
    fail("installing installs files:" ${installed})
  endif()
endfunction()

if(CASE STREQUAL "installed")
  set(package_dir "${AUTOMOBILE}/${LIBDIR}/cmake/automobile")
  if(CONFIGURE MATCHES "-DCMAKE_TOOLCHAIN_FILE=")
    # A cross toolchain finds packages only below its target's root; name the package's folder.
    configure_and_build("${HOST_DIR}" "-Dautomobile_DIR=${package_dir}")
  else()
    configure_and_build("${HOST_DIR}" "-DCMAKE_PREFIX_PATH=${AUTOMOBILE}")
  endif()
  expect_host_programs()

  # Any 1.x request finds this version, as find_package itself decides; others do not.
  set(versions "${WORK_DIR}/versions")
  file(WRITE "${versions}/CMakeLists.txt" [[
    cmake_minimum_required(VERSION 3.20...3.25)
    project(versions NONE)
    foreach(request IN ITEMS 1.0 1 1.0...<2.0 0.9 2.0)
      find_package(automobile ${request} CONFIG QUIET)
      if(automobile_FOUND)
        file(APPEND "${CMAKE_BINARY_DIR}/found.txt" "${request} found\n")
      else()
        file(APPEND "${CMAKE_BINARY_DIR}/found.txt" "${request} refused\n")
      endif()
    endforeach()
  ]])
  run_cmake("asking find_package for versions" -S "${versions}" -B "${versions}/build"
    ${CONFIGURE} "-Dautomobile_DIR=${package_dir}")
  expect_bytes("what find_package found"
    "1.0 found\n1 found\n1.0...<2.0 found\n0.9 refused\n2.0 refused\n"
    "${versions}/build/found.txt")

elseif(CASE STREQUAL "subdirectory")
  # At the end of the host's own folder, the targets that the car's folders define.
  set(car_targets "${WORK_DIR}/car-targets.txt")
  file(WRITE "${WORK_DIR}/list-car-targets.cmake" "set(car_targets \"${car_targets}\")\n" [[
    function(list_targets dir)
      get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
      get_property(subdirectories DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
      file(APPEND "${car_targets}" "${targets};")
      foreach(subdirectory IN LISTS subdirectories)
        list_targets("${subdirectory}")
      endforeach()
    endfunction()
    function(list_car_targets)
      file(WRITE "${car_targets}" "")
      get_property(car_dirs DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY SUBDIRECTORIES)
      foreach(dir IN LISTS car_dirs)
        list_targets("${dir}")
      endforeach()
    endfunction()
    cmake_language(DEFER CALL list_car_targets)
  ]])
  # No CMAKE_BUILD_TYPE: the host's stays its own, here empty.
  configure_and_build("${HOST_DIR}" "-DAUTOMOBILE_SOURCE_DIR=${AUTOMOBILE}"
    "-DCMAKE_PROJECT_automobile_host_INCLUDE=${WORK_DIR}/list-car-targets.cmake")
  expect_host_programs()

  file(READ "${car_targets}" targets)
  list(REMOVE_ITEM targets "")
  if(NOT targets STREQUAL "automobile")
    fail("the car's folders define targets other than automobile: ${targets}")
  endif()
  file(STRINGS "${build}/CMakeCache.txt" build_type REGEX "^CMAKE_BUILD_TYPE:")
  if(build_type AND NOT build_type STREQUAL "CMAKE_BUILD_TYPE:STRING=")
    fail("the car changed the host's build type" "${build_type}")
  endif()
  expect_nothing_installed()

elseif(CASE STREQUAL "pkg-config")
  find_program(pkg_config NAMES pkg-config pkgconf)
  if(NOT pkg_config)
    skip("neither pkg-config nor pkgconf is installed here")
  endif()
  set(ENV{PKG_CONFIG_PATH} "${AUTOMOBILE}/${LIBDIR}/pkgconfig")
  foreach(query IN ITEMS modversion cflags libs)
    run(COMMAND "${pkg_config}" --${query} automobile
      OUTPUT_VARIABLE ${query} ERROR_VARIABLE ${query} OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status STREQUAL "0")
      fail("pkg-config --${query} automobile exited ${status}" "${${query}}")
    endif()
  endforeach()
  if(NOT modversion STREQUAL "1.0.0")
    fail("pkg-config gives version '${modversion}', not 1.0.0")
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

elseif(CASE STREQUAL "user-choices")
  # A debug build, shared libraries where the project has a choice, and no install
  # rules: the debug build is kept, the car stays static, and nothing is installed.
  set(CONFIG Debug)
  configure_and_build("${AUTOMOBILE}" -DCMAKE_BUILD_TYPE=Debug -DBUILD_SHARED_LIBS=ON
    -DAUTOMOBILE_INSTALL=OFF -DBUILD_TESTING=OFF)
  target_compile_flags(automobile flags)
  if(NOT flags MATCHES "(^| )(-g|/Zi|/Z7)( |$)")
    fail("the car is not compiled for debugging in a Debug build:" "${flags}")
  endif()
  describe_target(automobile description)
  string(JSON type GET "${description}" type)
  if(NOT type STREQUAL "STATIC_LIBRARY")
    fail("the car is a ${type} with BUILD_SHARED_LIBS=ON, not a static library")
  endif()
  target_artifact(automobile-demo demo)
  expect_program_output("${demo}")
  expect_nothing_installed()

else()
  fail("unknown case")
endif()

message("ok (${CASE})")
