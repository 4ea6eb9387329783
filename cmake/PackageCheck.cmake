# Read by cpack: a Debian package under another prefix would land in /usr/local and its
# units would name paths it does not install.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "the Debian package is built from a build directory configured with "
                        "-DCMAKE_INSTALL_PREFIX=/usr")
endif()
