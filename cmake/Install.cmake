# The install tree (cmake --install build --prefix DIR) and the Debian package
# (cpack in build/). Paths follow GNUInstallDirs: programs in bin/, the default
# settings in share/carrowick/, where an installed copy looks for them.
install(TARGETS carrowick-migrate RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES data/config.ini DESTINATION "${CARROWICK_INSTALL_DATADIR}")
install(FILES data/carrowick-migrate.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
if(CARROWICK_BUILD_GUI)
    install(TARGETS carrowick RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    install(FILES data/carrowick.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    install(DIRECTORY "${CMAKE_BINARY_DIR}/icons/hicolor" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons")
endif()

set(CPACK_PACKAGE_NAME "carrowick")
set(CPACK_PACKAGE_VENDOR "Carrowick")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Data migration from the GSP/GMP edition to the 2021 edition")
set(CPACK_PACKAGE_DESCRIPTION "Moves a temperature and humidity monitoring installation from the GSP/GMP
edition's SQLite export into the 2021 edition's encrypted databases: a
desktop program (carrowick) and a command line (carrowick-migrate).")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Carrowick developers <developers@carrowick.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# The shared libraries the programs link (Qt 6, the C++ runtime) are found by
# dpkg-shlibdeps; the window also needs a font with Chinese glyphs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-zenhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The build keeps its debugging information; the package does not.
set(CPACK_STRIP_FILES ON)
include(CPack)
