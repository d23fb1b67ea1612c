# The .deb for Debian and Ubuntu learners: the two programs in /usr/bin, the page in
# /usr/share/automobile/, the library with its CMake and pkg-config files, and what
# Debian's packages carry beside them (copyright, changelog, manual pages, lintian's
# overrides with why). Configure with -DCMAKE_INSTALL_PREFIX=/usr, so that the library
# goes where Debian's compilers look (GNUInstallDirs: lib/<triplet>). The dependencies
# are read off the programs by dpkg-shlibdeps (Debian: dpkg-dev).
set(deb_component COMPONENT automobile_Debian EXCLUDE_FROM_ALL)
set(deb_doc "${CMAKE_INSTALL_DATAROOTDIR}/doc/automobile")
if(AUTOMOBILE_PAGE)
  install(FILES "${AUTOMOBILE_PAGE}" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/automobile"
    RENAME automobile-guida.html ${deb_component})
endif()
# The copyright file in Debian's machine-readable form, from LICENSE: its copyright line,
# and the rest of it as the licence's text (Debian names the MIT licence Expat).
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" licence_lines)
set(licence)
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(copyright_holder "${CMAKE_MATCH_1}")
  elseif(DEFINED copyright_holder)  # the licence's text, after the copyright line
    if(line STREQUAL "")
      set(line ".")
    endif()
    string(APPEND licence " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" licence "${licence}")  # the blank line after it
configure_file(debian/copyright.in copyright @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/copyright" DESTINATION "${deb_doc}" ${deb_component})
install(FILES debian/lintian-overrides DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
  RENAME automobile ${deb_component})
# Debian wants them compressed, with gzip -9 -n (no name, no time): the same bytes on
# every build.
configure_file(debian/changelog.in changelog @ONLY)
foreach(file IN ITEMS "${CMAKE_CURRENT_BINARY_DIR}/changelog"
                      "${CMAKE_CURRENT_SOURCE_DIR}/debian/automobile-demo.1"
                      "${CMAKE_CURRENT_SOURCE_DIR}/debian/automobile-guida.1")
  get_filename_component(name "${file}" NAME)
  set(compressed "${CMAKE_CURRENT_BINARY_DIR}/${name}.gz")
  add_custom_command(OUTPUT "${compressed}"
    COMMAND gzip -9 -n -c "${file}" > "${compressed}"
    DEPENDS "${file}" VERBATIM)
  list(APPEND deb_compressed "${compressed}")
endforeach()
add_custom_target(automobile-deb-files ALL DEPENDS ${deb_compressed})
list(POP_FRONT deb_compressed changelog)
install(FILES "${changelog}" DESTINATION "${deb_doc}" ${deb_component})
install(FILES ${deb_compressed} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" ${deb_component})

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};automobile;automobile_Runtime;/"
  "${PROJECT_BINARY_DIR};automobile;automobile_Development;/"
  "${PROJECT_BINARY_DIR};automobile;automobile_Debian;/")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # automobile_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Debian's synopsis starts with no article; the description's lines are at most 80
# columns.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "car of a first C++ course, its demonstration and a console to drive it")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Automobile is the car of a first course of C++, for learners.\n"
  "automobile-demo shows it driven; automobile-guida takes its member-function\n"
  "calls one a line, as they are typed in C++, and runs them on one car.\n"
  "/usr/share/automobile/automobile-guida.html is the same console as a page that\n"
  "a browser opens offline. The library, its header and its CMake and pkg-config\n"
  "files let a program of one's own be built on the car.")
