# SPDX-License-Identifier: GPL-2.0-or-later
# Installation and the Debian package: the program, its desktop entry, AppStream metadata and
# icon, its manual page and the example configuration. Only these are installed; the tests and
# benchmarks stay in the build tree.
include(GNUInstallDirs)

get_filename_component(QUORVEL_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(QUORVEL_DATA_DIR ${QUORVEL_SOURCE_ROOT}/data)
# Debian keeps a package's documentation under its lower-case package name.
set(QUORVEL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvel)

install(TARGETS quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUORVEL_DATA_DIR}/quorvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUORVEL_DATA_DIR}/org.example.quorvel.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QUORVEL_DATA_DIR}/quorvel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Debian keeps manual pages compressed; -n leaves the name and time out, so that the same page
# gives the same bytes.
set(QUORVEL_MAN_PAGE ${CMAKE_BINARY_DIR}/quorvel.1.gz)
add_custom_command(OUTPUT ${QUORVEL_MAN_PAGE}
                   COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${QUORVEL_DATA_DIR}/quorvel.1
                           ${QUORVEL_MAN_PAGE}
                   DEPENDS ${QUORVEL_DATA_DIR}/quorvel.1
                   COMMENT "Compressing the manual page" VERBATIM)
add_custom_target(quorvel_man_page ALL DEPENDS ${QUORVEL_MAN_PAGE})
install(FILES ${QUORVEL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The example names the icon where the package puts it; any other prefix gets its own path.
install(CODE "set(QUORVEL_EXAMPLE_SOURCE \"${QUORVEL_DATA_DIR}/example.Quorvel\")
set(QUORVEL_EXAMPLE_STAGE \"${CMAKE_BINARY_DIR}/install-example/example.Quorvel\")
set(QUORVEL_EXAMPLE_DIR \"${QUORVEL_DOC_DIR}\")
set(QUORVEL_ICON_DIR \"${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install-example.cmake)

set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "Quorvel developers")
set(CPACK_PACKAGE_CONTACT "Quorvel developers <quorvel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-panel graphical file manager")
# Debian wants the long description in lines of less than 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvel shows two file panels side by side, each with drive buttons, a path
bar, a directory tree and a file list. Copy, move and delete run behind a
progress dialog that asks before it replaces or deletes anything; disk usage,
checksums, properties and external tools are one right-click away. Menus,
drives and file associations come from one plain-text file, ~/.Quorvel; an
example is in /usr/share/doc/quorvel.")
# The example's icon line is written at install time from the prefix, so the package is staged
# through DESTDIR with the real prefix rather than with the staging directory folded into it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps derives the exact library packages and versions from the linked binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no link dependency reveals: Qt loads SVG images (the window icon, scalable theme icons)
# through a plug-in, the file and folder icons come from an icon theme, and the program's icon
# goes into hicolor. F3 without a viewer opens files through xdg-open; the example's "Compare
# the two panels" entry starts meld.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5svg5, adwaita-icon-theme, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS meld)
set(CPACK_GENERATOR DEB)
include(CPack)

add_test(NAME pkg_check
         COMMAND ${QUORVEL_SOURCE_ROOT}/tests/pkg_check.sh ${CMAKE_BINARY_DIR}
                 ${QUORVEL_DATA_DIR} ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND})
set_tests_properties(pkg_check PROPERTIES TIMEOUT 300 ENVIRONMENT "LC_ALL=C.UTF-8")

add_test(NAME appstream_check
         COMMAND ${QUORVEL_SOURCE_ROOT}/tests/appstream_check.sh ${QUORVEL_DATA_DIR})
set_tests_properties(appstream_check PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77
                     ENVIRONMENT "LC_ALL=C.UTF-8")

add_test(NAME first_start_check
         COMMAND ${QUORVEL_SOURCE_ROOT}/tests/first_start_check.sh
                 ${QUORVEL_SOURCE_ROOT}/tools/first-start.sh
                 ${QUORVEL_DATA_DIR}/example.Quorvel ${CMAKE_CURRENT_BINARY_DIR}/first_start_check)
set_tests_properties(first_start_check PROPERTIES TIMEOUT 60 ENVIRONMENT "LC_ALL=C.UTF-8")
