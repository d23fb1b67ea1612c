# Makes a package with CPack, as `cmake --build BUILD --target package` does, unpacks it
# and checks what it holds; the programs in it are run by the transcript and guida tests
# that require its fixture.
#   cmake -DCASE=windows-zip -DWORK_DIR=DIR -DBUILD_DIR=DIR -DCPACK=FILE -DVERSION=X.Y.Z
#         -DOBJDUMP=FILE -DLEGGIMI=FILE -DLICENSE=FILE [-DPAGE=FILE] -P package_test.cmake
#   cmake -DCASE=deb -DWORK_DIR=DIR -DBUILD_DIR=DIR -DCPACK=FILE -DVERSION=X.Y.Z
#         -DDEB_ROOT=FILE -DEXPECTED=FILE -DSCRIPTS=DIR [-DPAGE=FILE] -P package_test.cmake
#   windows-zip  automobile-VERSION-windows-x86_64.zip holds, in a folder of that name,
#                exactly the two programs, each linked statically (it imports from no DLL
#                but Windows' own), LEGGIMI and LICENSE as .txt with Windows' line ends,
#                and the page PAGE, byte for byte, where it is given.
#   deb          automobile_VERSION_ARCH.deb passes lintian, or its overrides explain why
#                not; it installs with apt in a fresh root unpacked from DEB_ROOT (a tar
#                of a Debian root, made by debootstrap, in which the test runs as root
#                through chroot; apt fetches from Debian's mirror what the package
#                needs that the root lacks), and there the demonstration writes the
#                transcript EXPECTED and automobile-guida runs SCRIPTS/chiamate.guida;
#                the library is where Debian's compilers look, and the page is PAGE.
# The zip is unpacked into WORK_DIR/unpacked.
cmake_minimum_required(VERSION 3.20...3.25)

include("${CMAKE_CURRENT_LIST_DIR}/helpers.cmake")

require(CASE WORK_DIR BUILD_DIR CPACK VERSION)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Runs CPack on the build's configuration, into WORK_DIR/cpack; sets `package` to the file
# it made, `name` without its suffix.
function(make_package generator suffix)
  run(COMMAND "${CPACK}" -G ${generator} --config "${BUILD_DIR}/CPackConfig.cmake"
      -B "${WORK_DIR}/cpack" OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    fail("cpack failed with status ${status}" "${out}" "${err}")
  endif()
  file(GLOB made RELATIVE "${WORK_DIR}/cpack" "${WORK_DIR}/cpack/*${suffix}")
  if(NOT made STREQUAL "${ARGN}${suffix}")
    fail("cpack made '${made}', expected ${ARGN}${suffix}" "${out}")
  endif()
  set(package "${WORK_DIR}/cpack/${made}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "windows-zip")
  require(OBJDUMP LEGGIMI LICENSE)
  set(folder "automobile-${VERSION}-windows-x86_64")
  make_package(ZIP .zip ${folder})
  file(ARCHIVE_EXTRACT INPUT "${package}" DESTINATION "${WORK_DIR}/unpacked")
  set(root "${WORK_DIR}/unpacked/${folder}")

  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${WORK_DIR}/unpacked"
    "${WORK_DIR}/unpacked/*")
  list(SORT found)
  set(expected LEGGIMI.txt LICENSE.txt automobile-demo.exe automobile-guida.exe)
  if(PAGE)
    list(APPEND expected automobile-guida.html)
  endif()
  list(SORT expected)
  list(TRANSFORM expected PREPEND "${folder}/")
  if(NOT found STREQUAL expected)
    string(REPLACE ";" "\n  " found "${found}")
    string(REPLACE ";" "\n  " expected "${expected}")
    fail("the zip's files differ" "found:\n  ${found}" "expected:\n  ${expected}")
  endif()

  # Windows' own DLLs, which every Windows has; MinGW's (libstdc++-6.dll,
  # libgcc_s_seh-1.dll, libwinpthread-1.dll) are what a static link leaves out.
  set(windows_dlls KERNEL32.dll msvcrt.dll)
  foreach(program IN ITEMS automobile-demo.exe automobile-guida.exe)
    run(COMMAND "${OBJDUMP}" -p "${root}/${program}" OUTPUT_VARIABLE headers ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
      fail("objdump failed with status ${status}" "${err}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
    list(TRANSFORM imports REPLACE "^DLL Name: " "")
    foreach(dll IN LISTS imports)
      if(NOT dll IN_LIST windows_dlls)
        fail("${program} imports from ${dll}, which a learner's Windows lacks: "
          "it is not linked statically")
      endif()
    endforeach()
  endforeach()

  # The text files as written here, with Windows' line ends, for Notepad.
  set(PROJECT_VERSION "${VERSION}")
  foreach(text IN ITEMS LEGGIMI LICENSE)
    file(READ "${${text}}" wanted)
    string(CONFIGURE "${wanted}" wanted @ONLY)
    with_line_ends("${wanted}" CRLF wanted)
    expect_bytes("${text}.txt" "${wanted}" "${root}/${text}.txt" "${${text}}")
  endforeach()
  if(PAGE)
    file(SHA256 "${PAGE}" wanted)
    file(SHA256 "${root}/automobile-guida.html" got)
    if(NOT got STREQUAL wanted)
      fail("the zip's automobile-guida.html (SHA-256 ${got}) is not ${PAGE} (${wanted})")
    endif()
  endif()
elseif(CASE STREQUAL "deb")
  require(DEB_ROOT EXPECTED SCRIPTS)
  foreach(tool IN ITEMS lintian dpkg dpkg-architecture chroot)
    find_program(${tool} ${tool})
    if(NOT ${tool})
      fail("${tool} is not installed (Debian: apt-get install lintian dpkg-dev)")
    endif()
  endforeach()
  execute_process(COMMAND "${dpkg}" --print-architecture OUTPUT_VARIABLE arch
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  make_package(DEB .deb automobile_${VERSION}_${arch})

  # Every finding of lintian's, down to its pedantic ones, mended or explained in the
  # package's overrides (packaging/debian/lintian-overrides), which lintian then hides.
  run(COMMAND "${lintian}" --allow-root --display-info --pedantic
      --fail-on error,warning,info,pedantic "${package}"
    OUTPUT_VARIABLE findings ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT findings STREQUAL "")
    fail("lintian has findings (status ${status}): mend them, or explain them in "
      "packaging/debian/lintian-overrides" "${findings}" "${err}")
  endif()

  # A fresh root, unpacked from DEB_ROOT, in which the package is installed with apt,
  # which fetches what it depends on that the root lacks from Debian's mirror.
  set(root "${WORK_DIR}/root")
  file(MAKE_DIRECTORY "${root}")
  run(COMMAND tar -x -f "${DEB_ROOT}" -C "${root}" ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    fail("the root ${DEB_ROOT} does not unpack" "${err}")
  endif()
  file(COPY "${package}" "${SCRIPTS}/chiamate.guida" DESTINATION "${root}/tmp")
  get_filename_component(deb_name "${package}" NAME)
  run(ENV DEBIAN_FRONTEND=noninteractive COMMAND "${chroot}" "${root}" apt-get update
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status EQUAL 0)
    run(COMMAND "${chroot}" "${root}" apt-get install -y --no-install-recommends
        "/tmp/${deb_name}" OUTPUT_VARIABLE out ERROR_VARIABLE err)
  endif()
  if(NOT status EQUAL 0)
    fail("the package does not install in a fresh root (status ${status})" "${out}" "${err}")
  endif()

  run(COMMAND "${chroot}" "${root}" automobile-demo OUTPUT_FILE "${WORK_DIR}/demo.out"
    ERROR_FILE "${WORK_DIR}/demo.err")
  file(READ "${EXPECTED}" transcript)
  expect_bytes("automobile-demo's standard error" "" "${WORK_DIR}/demo.err")
  expect_bytes("automobile-demo's standard output" "${transcript}" "${WORK_DIR}/demo.out"
    "${EXPECTED}")
  expect_status("${status}" 0)
  run(COMMAND "${chroot}" "${root}" automobile-guida /tmp/chiamate.guida
    OUTPUT_FILE "${WORK_DIR}/guida.out" ERROR_FILE "${WORK_DIR}/guida.err")
  file(READ "${SCRIPTS}/chiamate.out" calls)
  expect_bytes("automobile-guida's standard error" "" "${WORK_DIR}/guida.err")
  expect_bytes("automobile-guida's standard output" "${calls}" "${WORK_DIR}/guida.out"
    "${SCRIPTS}/chiamate.out")
  expect_status("${status}" 0)

  # The library in the folder of Debian's compilers, /usr/lib/TRIPLET, with its CMake and
  # pkg-config files there; the page, byte for byte.
  run(COMMAND "${dpkg-architecture}" -qDEB_HOST_MULTIARCH OUTPUT_VARIABLE triplet
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  foreach(file IN ITEMS libautomobile.a cmake/automobile/automobileConfig.cmake
                        pkgconfig/automobile.pc)
    if(NOT EXISTS "${root}/usr/lib/${triplet}/${file}")
      fail("the package has no /usr/lib/${triplet}/${file}: configure its build with "
        "-DCMAKE_INSTALL_PREFIX=/usr")
    endif()
  endforeach()
  if(PAGE)
    file(SHA256 "${PAGE}" wanted)
    file(SHA256 "${root}/usr/share/automobile/automobile-guida.html" got)
    if(NOT got STREQUAL wanted)
      fail("the installed page (SHA-256 ${got}) is not ${PAGE} (${wanted})")
    endif()
  endif()
  file(REMOVE_RECURSE "${root}")  # kept where the test fails, to look into
else()
  fail("unknown case '${CASE}'")
endif()
