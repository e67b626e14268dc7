# Installation and the Debian package (`cpack -G DEB` in the build folder, or
# tools/make-package.sh): tarnotable_<version>_amd64.deb with
#   /usr/lib/tarnotable/tarnotable and libtarnotable.so  the launcher beside its library, as in
#                                                        the build tree (the launcher finds the
#                                                        library and dlopens it from its own folder)
#   /usr/bin/tarnotable                                  a link to the launcher
#   /usr/share/tarnotable/RPT/                           the workbook templates
#   /usr/share/man/man1/tarnotable.1.gz                  the manual page, from the help table
#   /usr/share/doc/tarnotable/README.md
# The package's dependencies are read from the shared libraries the two programs link
# (dpkg-shlibdeps), plus what they load at run time: Qt's SQLite driver and the fonts.
include(GNUInstallDirs)

set(TARNO_INSTALL_PROGRAM_DIR lib/tarnotable)
set(TARNO_INSTALL_DATA_DIR share/tarnotable)

# The templates' folder as the installed program finds it, relative to its own folder.
file(RELATIVE_PATH TARNO_INSTALLED_RPT /prefix/${TARNO_INSTALL_PROGRAM_DIR} /prefix/${TARNO_INSTALL_DATA_DIR}/RPT)
target_compile_definitions(tarno_context_obj PRIVATE TARNO_INSTALLED_RPT="${TARNO_INSTALLED_RPT}")

# The manual page: the launcher prints it from the same table as its --help.
set(TARNO_MAN_PAGE ${CMAKE_BINARY_DIR}/man/tarnotable.1.gz)
add_custom_command(
  OUTPUT ${TARNO_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND $<TARGET_FILE:tarnotable> --man > ${CMAKE_BINARY_DIR}/man/tarnotable.1
  COMMAND gzip -9 -n -f ${CMAKE_BINARY_DIR}/man/tarnotable.1
  DEPENDS tarnotable
  COMMENT "Writing the manual page tarnotable(1)")
add_custom_target(manpage ALL DEPENDS ${TARNO_MAN_PAGE})

# /usr/bin/tarnotable: a relative link to the launcher.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package-links)
file(CREATE_LINK ../${TARNO_INSTALL_PROGRAM_DIR}/tarnotable ${CMAKE_BINARY_DIR}/package-links/tarnotable SYMBOLIC)

install(TARGETS tarnotable RUNTIME DESTINATION ${TARNO_INSTALL_PROGRAM_DIR})
install(TARGETS libtarnotable LIBRARY DESTINATION ${TARNO_INSTALL_PROGRAM_DIR})
install(FILES ${CMAKE_BINARY_DIR}/package-links/tarnotable DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/RPT/ DESTINATION ${TARNO_INSTALL_DATA_DIR}/RPT
        FILES_MATCHING PATTERN "*.XLSX")
install(FILES ${TARNO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnotable)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tarnotable")
set(CPACK_PACKAGE_CONTACT "tarnotable maintainers <tarnotable@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "payroll analysis and reporting for Singapore payroll")
set(CPACK_PACKAGE_DESCRIPTION
    "tarnotable reads a company's payroll history from a SQLite file or a PostgreSQL database, builds "
    "the report table RPTRX with period and year-to-date amounts, and writes pivot workbooks, CSV, a "
    "variance workbook and a printed costing report by cost centre. The package holds the launcher "
    "tarnotable, the shared library libtarnotable.so with the exported entry for a host payroll "
    "program, and the workbook templates.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The launcher's own library is no dependency: dpkg-shlibdeps finds it in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc")
set(CPACK_STRIP_FILES ON)
include(CPack)
