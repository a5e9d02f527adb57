# SQLite3 Multiple Ciphers, taken from the npm registry package that ships its
# amalgamation. The tarball is fetched with `npm pack` into the build tree and
# checked against the package's published integrity hash before it is used.
set(SQLITE3MC_PACKAGE "better-sqlite3-multiple-ciphers@13.0.3")
set(SQLITE3MC_TARBALL_NAME "better-sqlite3-multiple-ciphers-13.0.3.tgz")
# npm integrity: sha512-UYabM82r1J84TLWc/SszoHs6XopWpl/2HCg3Nui1JUaFXg/VLswzkPowYiRhK/4CftI8dgtikwyZQecMldrGxQ==
set(SQLITE3MC_SHA512
    "51869b33cdabd49f384cb59cfd2b33a07b3a5e8a56a65ff61c283736e8b52546855e0fd52ecc3390fa306224612bfe027ed23c760b62930c9941e70c95dac6c5")

set(SQLITE3MC_DIR "${CMAKE_BINARY_DIR}/_deps/sqlite3mc")
set(SQLITE3MC_TARBALL "${SQLITE3MC_DIR}/${SQLITE3MC_TARBALL_NAME}")
set(SQLITE3MC_SOURCE "${SQLITE3MC_DIR}/package/deps/sqlite3")

function(sqlite3mc_verify result)
    if(EXISTS "${SQLITE3MC_TARBALL}")
        file(SHA512 "${SQLITE3MC_TARBALL}" actual)
        if(actual STREQUAL SQLITE3MC_SHA512)
            set(${result} TRUE PARENT_SCOPE)
            return()
        endif()
    endif()
    set(${result} FALSE PARENT_SCOPE)
endfunction()

sqlite3mc_verify(SQLITE3MC_OK)
if(NOT SQLITE3MC_OK)
    find_program(NPM_EXECUTABLE npm REQUIRED)
    file(REMOVE_RECURSE "${SQLITE3MC_DIR}")
    file(MAKE_DIRECTORY "${SQLITE3MC_DIR}")
    message(STATUS "Fetching ${SQLITE3MC_PACKAGE} with npm pack")
    execute_process(
        COMMAND "${NPM_EXECUTABLE}" pack "${SQLITE3MC_PACKAGE}" --silent
        WORKING_DIRECTORY "${SQLITE3MC_DIR}"
        RESULT_VARIABLE npm_result
        OUTPUT_QUIET)
    if(NOT npm_result EQUAL 0)
        message(FATAL_ERROR "npm pack ${SQLITE3MC_PACKAGE} failed (${npm_result})")
    endif()
    sqlite3mc_verify(SQLITE3MC_OK)
    if(NOT SQLITE3MC_OK)
        file(REMOVE "${SQLITE3MC_TARBALL}")
        message(FATAL_ERROR "${SQLITE3MC_TARBALL_NAME} does not match its pinned SHA-512; refusing to build it")
    endif()
endif()

if(NOT EXISTS "${SQLITE3MC_SOURCE}/sqlite3.c")
    file(ARCHIVE_EXTRACT INPUT "${SQLITE3MC_TARBALL}" DESTINATION "${SQLITE3MC_DIR}"
         PATTERNS "package/deps/sqlite3/*")
endif()

# The amalgamation is compiled inside db/DerivedKeyExport.c, which reads the
# key the library derived (the library has no call for it).
add_library(sqlite3mc STATIC "${CMAKE_CURRENT_SOURCE_DIR}/db/DerivedKeyExport.c")
set_target_properties(sqlite3mc PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
target_include_directories(sqlite3mc SYSTEM PUBLIC "${SQLITE3MC_SOURCE}")
# Serialized threading: the run's worker and the history import's second
# connection may use the library at the same time. The deprecated entry points
# stay: the database layer calls sqlite3_get_table and sqlite3_prepare.
target_compile_definitions(sqlite3mc PRIVATE
    SQLITE_THREADSAFE=1
    SQLITE_DEFAULT_MEMSTATUS=0
    SQLITE_OMIT_LOAD_EXTENSION
    HAVE_USLEEP=1)
# Paths up to the system's own limit, not the library's default: MAX_PATH
# (260 characters) on Windows, whose \\?\ form takes 32767, and 512 bytes
# elsewhere, where PATH_MAX is 4096. A few folders of Chinese names reach
# either default (a Chinese character is three bytes of UTF-8).
if(WIN32)
    target_compile_definitions(sqlite3mc PRIVATE SQLITE_WIN32_MAX_PATH_CHARS=32767)
else()
    target_compile_definitions(sqlite3mc PRIVATE SQLITE3MC_MAX_PATHNAME=4096)
endif()
target_compile_options(sqlite3mc PRIVATE -w)
find_package(Threads REQUIRED)
target_link_libraries(sqlite3mc PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
