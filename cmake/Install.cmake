# Installation in the places Debian users expect. The units go where systemd looks for a
# vendor's units (/usr/lib/systemd/system, or /usr/local/lib/systemd/system under the
# default prefix): they are templates, so nothing runs until the administrator enables a
# timer for a logger. The user they run as comes from a sysusers.d entry.
include(GNUInstallDirs)

install(TARGETS pelerin pelerin-encode pelerin-logger RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The version is said once, in project(); the pages take it from there. Installed
# compressed, as Debian's man pages are; -n keeps the name and time out, so a rebuild
# gives the same bytes.
set(pelerin_man_pages)
foreach(page pelerin pelerin-logger pelerin-encode)
    configure_file(${PROJECT_SOURCE_DIR}/doc/${page}.1.in ${PROJECT_BINARY_DIR}/doc/${page}.1 @ONLY)
    add_custom_command(
        OUTPUT ${PROJECT_BINARY_DIR}/doc/${page}.1.gz
        COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/doc/${page}.1
        DEPENDS ${PROJECT_BINARY_DIR}/doc/${page}.1
        VERBATIM)
    list(APPEND pelerin_man_pages ${PROJECT_BINARY_DIR}/doc/${page}.1.gz)
endforeach()
add_custom_target(pelerin_man_pages ALL DEPENDS ${pelerin_man_pages})
install(FILES ${pelerin_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# These name the installed programs, so they are made for the prefix being configured.
set(pelerin_dist_in ${PROJECT_SOURCE_DIR}/dist)
set(pelerin_dist_out ${PROJECT_BINARY_DIR}/dist)
configure_file(${pelerin_dist_in}/systemd/pelerin@.service.in
               ${pelerin_dist_out}/systemd/pelerin@.service @ONLY)
configure_file(${pelerin_dist_in}/systemd/pelerin-failure@.service.in
               ${pelerin_dist_out}/systemd/pelerin-failure@.service @ONLY)
configure_file(${pelerin_dist_in}/cron/pelerin-cron ${pelerin_dist_out}/cron/pelerin-cron @ONLY)
configure_file(${pelerin_dist_in}/pelerin-notify ${pelerin_dist_out}/pelerin-notify @ONLY)
configure_file(${pelerin_dist_in}/cron/crontab.example ${pelerin_dist_out}/cron/crontab.example
               @ONLY)

# systemd's own folders are lib/, not the multiarch library folder.
install(FILES ${pelerin_dist_out}/systemd/pelerin@.service
              ${pelerin_dist_out}/systemd/pelerin-failure@.service
              ${pelerin_dist_in}/systemd/pelerin@.timer
        DESTINATION lib/systemd/system)
install(FILES ${pelerin_dist_in}/sysusers.d/pelerin.conf DESTINATION lib/sysusers.d)
install(FILES ${pelerin_dist_in}/notify.conf.example ${pelerin_dist_out}/cron/crontab.example
              ${pelerin_dist_in}/example.bib
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pelerin)
# For Prometheus's rule_files; an operator copies it to /etc/prometheus to change the period.
install(FILES ${pelerin_dist_in}/prometheus/pelerin-rules.yml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pelerin/prometheus)
install(PROGRAMS ${pelerin_dist_out}/pelerin-notify ${pelerin_dist_out}/cron/pelerin-cron
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/pelerin)

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
