# What `make install` and the Debian package put beside the three programs:
# the manual pages, the bash completion, the systemd user units that fetch
# the monthly list, and for the package the copyright and changelog files.
# Included from the top-level CMakeLists.txt after the programs' install
# rule. `make package` runs CPack on a Release build to make the .deb.

set(TABULA_MAINTAINER "tabula maintainers <maintainers@users.noreply.c-seed-a84f5009.example>"
    CACHE STRING "The package's Maintainer field")
set(TABULA_DEBIAN_REVISION 1 CACHE STRING "The Debian revision after the project's version")
set(TABULA_DEBIAN_VERSION "${PROJECT_VERSION}-${TABULA_DEBIAN_REVISION}")

# Installed directories are 0755 whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(tabula_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(tabula_staged_dir ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${tabula_staged_dir})

# Compressed as Debian wants them: gzip -9, no name or time in the header,
# so that the same sources give the same bytes.
find_program(TABULA_GZIP gzip REQUIRED)
set(tabula_manual_pages tabula.1 tabula-import.1 FPI.1)
set(tabula_compressed "")
foreach(page IN LISTS tabula_manual_pages)
  add_custom_command(OUTPUT ${tabula_staged_dir}/${page}.gz
                     COMMAND ${TABULA_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/man/${page}
                             > ${tabula_staged_dir}/${page}.gz
                     DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}
                     VERBATIM)
  list(APPEND tabula_compressed ${tabula_staged_dir}/${page}.gz)
endforeach()
configure_file(${tabula_packaging_dir}/debian/changelog.in ${tabula_staged_dir}/changelog.Debian
               @ONLY)
add_custom_command(OUTPUT ${tabula_staged_dir}/changelog.Debian.gz
                   COMMAND ${TABULA_GZIP} -9 -n -c ${tabula_staged_dir}/changelog.Debian
                           > ${tabula_staged_dir}/changelog.Debian.gz
                   DEPENDS ${tabula_staged_dir}/changelog.Debian
                   VERBATIM)
add_custom_target(tabula_compressed_docs ALL
                  DEPENDS ${tabula_compressed} ${tabula_staged_dir}/changelog.Debian.gz)

foreach(page IN LISTS tabula_manual_pages)
  install(FILES ${tabula_staged_dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# bash-completion loads completions/NAME when NAME is first completed: one
# file, and a link for each of the other two programs.
install(FILES ${PROJECT_SOURCE_DIR}/completion/tabula.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tabula)
foreach(program IN ITEMS tabula-import FPI)
  file(CREATE_LINK tabula ${tabula_staged_dir}/${program} SYMBOLIC)
  install(FILES ${tabula_staged_dir}/${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

# The user units, where the user manager looks for them under /usr and
# /usr/local (not under the multiarch library folder).
install(FILES ${PROJECT_SOURCE_DIR}/systemd/tabula-update.service
              ${PROJECT_SOURCE_DIR}/systemd/tabula-update.timer
        DESTINATION lib/systemd/user)

install(FILES ${tabula_packaging_dir}/debian/copyright ${tabula_staged_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tabula)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TABULA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "consult a FIDE Elo rating list in a text-mode screen")
# CPack puts the summary before it as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tabula looks players up by surname and federation and shows the absolute,
women, under-20 and under-16 rankings of a FIDE Elo rating list kept on
disk, in an 80x25 terminal screen with Italian texts; tabula find, id and
top answer the same questions on standard output for scripts.
.
tabula-import makes an archive from the official list as FIDE publishes
it every month, optionally downloading it (a systemd user timer can do so
in the first days of each month); FPI rebuilds the archive's index.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TABULA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TABULA_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# ncursesw, libzip and libcurl, as dpkg-shlibdeps finds them in the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The download checks the server's certificate.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
include(CPack)
