# The install tree (cmake --install build --prefix DIR) and the Debian package
# (cpack in build/). Paths follow GNUInstallDirs: programs in bin/, the default
# settings in share/carrowick/, where an installed copy looks for them.
# Beside them, as Debian's policy wants them: the manual pages and the
# changelog gzipped, the copyright file in Debian's machine-readable format
# (written from packaging/components.json), the AppStream metadata.
set(CARROWICK_PACKAGING_DIR "${CMAKE_BINARY_DIR}/packaging")
set(CARROWICK_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/carrowick")
set(CARROWICK_SHIP python3 "${PROJECT_SOURCE_DIR}/packaging/ship.py" --project-version "${PROJECT_VERSION}"
    --sqlite3mc "${SQLITE3MC_DIR}")
set(carrowick_gzipped)
foreach(page carrowick.1 carrowick-migrate.1 carrowick-migrate.zh_CN.1 changelog)
    add_custom_command(OUTPUT "${CARROWICK_PACKAGING_DIR}/${page}.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CARROWICK_PACKAGING_DIR}"
        COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/data/${page}" > "${CARROWICK_PACKAGING_DIR}/${page}.gz"
        DEPENDS "${PROJECT_SOURCE_DIR}/data/${page}" VERBATIM)
    list(APPEND carrowick_gzipped "${CARROWICK_PACKAGING_DIR}/${page}.gz")
endforeach()
add_custom_command(OUTPUT "${CARROWICK_PACKAGING_DIR}/copyright"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CARROWICK_PACKAGING_DIR}"
    COMMAND ${CARROWICK_SHIP} copyright "${CARROWICK_PACKAGING_DIR}/copyright"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/ship.py" "${PROJECT_SOURCE_DIR}/packaging/components.json" VERBATIM)
add_custom_target(carrowick_package_files ALL DEPENDS ${carrowick_gzipped} "${CARROWICK_PACKAGING_DIR}/copyright")

install(TARGETS carrowick-migrate RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES data/config.ini DESTINATION "${CARROWICK_INSTALL_DATADIR}")
install(FILES "${CARROWICK_PACKAGING_DIR}/carrowick-migrate.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${CARROWICK_PACKAGING_DIR}/changelog.gz" "${CARROWICK_PACKAGING_DIR}/copyright"
        DESTINATION "${CARROWICK_DOCDIR}")
# man shows this one under a Chinese locale.
install(FILES "${CARROWICK_PACKAGING_DIR}/carrowick-migrate.zh_CN.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/zh_CN/man1"
        RENAME carrowick-migrate.1.gz)
if(CARROWICK_BUILD_GUI)
    install(TARGETS carrowick RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    install(FILES "${CARROWICK_PACKAGING_DIR}/carrowick.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    install(FILES data/carrowick.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    install(FILES data/invalid.carrowick.Carrowick.metainfo.xml DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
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
# The bill of materials of the files as packaged (stripped), inside the
# package and beside it.
set(CPACK_CARROWICK_SHIP ${CARROWICK_SHIP})
set(CPACK_CARROWICK_SBOM "${CARROWICK_DOCDIR}/carrowick.cdx.json")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebBillOfMaterials.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebBillOfMaterials.cmake")
include(CPack)
