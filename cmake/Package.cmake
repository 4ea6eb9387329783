# The Debian package: "cpack -G DEB" in a build directory configured with
# -DCMAKE_INSTALL_PREFIX=/usr makes pelerin_VERSION_ARCH.deb of what cmake --install puts
# in place, plus what a Debian package needs of its own.
set(PELERIN_PACKAGE_MAINTAINER "pelerin maintainers <pelerin@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME pelerin)
set(CPACK_PACKAGE_VENDOR "the pelerin team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "fetch a measuring-station logger's data over a serial line and file it")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "One start of pelerin is one unattended run, usually from a systemd timer or
cron: it numbers the transfer, talks to the logger over a serial line, decodes
the records, sorts them per station, merges them into year archives and month
files, checks their sequence numbers and times, and leaves an HTML report page
and a remarks page.
.
The package holds pelerin, the logger simulator pelerin-logger and the record
encoder pelerin-encode, a systemd service and timer template for one logger per
instance with a failure report, a cron wrapper, an example system file,
Prometheus alert rules for the figures each run leaves for node_exporter, and
the system user pelerin (in the group dialout) that the units run as.")
set(CPACK_PACKAGE_CONTACT "${PELERIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELERIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
# Dependencies from the shared libraries the programs link, PostgreSQL's client library, which
# pelerin loads when a PostgreSQL database is used, whatever provides systemd-sysusers for the
# postinst, and the chart library the chart page copies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libpq5, libjs-dygraphs, systemd | systemd-standalone-sysusers | systemd-sysusers")
# node_exporter's textfile collector serves the figures a run writes with --metrics.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "prometheus-node-exporter")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/postinst
                                       ${PROJECT_SOURCE_DIR}/dist/debian/postrm)
# CPack leaves directories with the builder's umask; Debian wants 0755.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Every Debian package carries its copyright and changelog under /usr/share/doc.
set(pelerin_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/pelerin)
configure_file(${PROJECT_SOURCE_DIR}/dist/debian/changelog.in
               ${PROJECT_BINARY_DIR}/dist/debian/changelog @ONLY)
add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/dist/debian/changelog.gz
    COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/dist/debian/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/dist/debian/changelog
    VERBATIM)
add_custom_target(pelerin_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/dist/debian/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright
              ${PROJECT_BINARY_DIR}/dist/debian/changelog.gz
        DESTINATION ${pelerin_doc_dir})
# The manual in pages beside them, the pictures they show in docs/, so that their links hold.
file(GLOB pelerin_doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md
     ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/HACKING.md
        DESTINATION ${pelerin_doc_dir})
install(FILES ${pelerin_doc_pages} DESTINATION ${pelerin_doc_dir}/docs)

set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageCheck.cmake)
include(CPack)
