# Makes a package with CPack, as `cmake --build BUILD --target package` does, unpacks it
# and checks what it holds; the programs in it are run by the transcript and guida tests
# that require its fixture.
#   cmake -DCASE=windows-zip -DWORK_DIR=DIR -DBUILD_DIR=DIR -DCPACK=FILE -DVERSION=X.Y.Z
#         -DOBJDUMP=FILE -DLEGGIMI=FILE -DLICENSE=FILE [-DPAGE=FILE] -P package_test.cmake
#   windows-zip  automobile-VERSION-windows-x86_64.zip holds, in a folder of that name,
#                exactly the two programs, each linked statically (it imports from no DLL
#                but Windows' own), LEGGIMI and LICENSE as .txt with Windows' line ends,
#                and the page PAGE, byte for byte, where it is given.
# The package is unpacked into WORK_DIR/unpacked.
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
else()
  fail("unknown case '${CASE}'")
endif()
