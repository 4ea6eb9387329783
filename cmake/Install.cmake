# Installation in the places Debian users expect. The scheduler files go to the data
# directory, not into systemd's or cron's own folders: enabling them is the administrator's
# choice, one logger at a time.
include(GNUInstallDirs)

install(TARGETS pelerin pelerin-encode pelerin-logger RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The version is said once, in project(); the page takes it from there.
configure_file(${PROJECT_SOURCE_DIR}/doc/pelerin.1.in ${PROJECT_BINARY_DIR}/doc/pelerin.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/doc/pelerin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# These name the installed programs, so they are made for the prefix being configured.
set(pelerin_dist_in ${PROJECT_SOURCE_DIR}/dist)
set(pelerin_dist_out ${PROJECT_BINARY_DIR}/dist)
configure_file(${pelerin_dist_in}/systemd/pelerin@.service.in
               ${pelerin_dist_out}/systemd/pelerin@.service @ONLY)
configure_file(${pelerin_dist_in}/systemd/pelerin-failure@.service.in
               ${pelerin_dist_out}/systemd/pelerin-failure@.service @ONLY)
configure_file(${pelerin_dist_in}/cron/pelerin-cron ${pelerin_dist_out}/cron/pelerin-cron @ONLY)
configure_file(${pelerin_dist_in}/cron/crontab.example ${pelerin_dist_out}/cron/crontab.example
               @ONLY)

install(FILES ${pelerin_dist_out}/systemd/pelerin@.service
              ${pelerin_dist_out}/systemd/pelerin-failure@.service
              ${pelerin_dist_in}/systemd/pelerin@.timer
              ${pelerin_dist_in}/notify.conf.example
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pelerin/systemd)
install(FILES ${pelerin_dist_out}/cron/crontab.example
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pelerin/cron)
install(PROGRAMS ${pelerin_dist_in}/pelerin-notify ${pelerin_dist_out}/cron/pelerin-cron
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/pelerin)
