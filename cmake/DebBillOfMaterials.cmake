# Run by CPack: before the package is built, writes the bill of materials of
# the staged (stripped) files among them; after, copies it beside the package.
set(carrowick_sbom "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_CARROWICK_SBOM}")
if(CPACK_PACKAGE_FILES)
    foreach(package ${CPACK_PACKAGE_FILES})
        get_filename_component(name "${package}" NAME)
        file(COPY_FILE "${carrowick_sbom}" "${CPACK_PACKAGE_DIRECTORY}/${name}.cdx.json")
    endforeach()
    return()
endif()
execute_process(COMMAND ${CPACK_CARROWICK_SHIP} sbom deb "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" "${carrowick_sbom}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the bill of materials could not be written")
endif()
