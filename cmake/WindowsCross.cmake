# What the Windows cross-build adds: the test programs run under Wine through
# a launcher made here, and the programs in bin/ find Qt's Chinese texts as
# they will in the zip.
set(CARROWICK_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine" CACHE PATH "Wine prefix of the test runs")

get_filename_component(CARROWICK_QT_BIN "${Qt6_DIR}/../../../bin" ABSOLUTE)
get_filename_component(CARROWICK_QT_PLUGINS "${Qt6_DIR}/../../../plugins" ABSOLUTE)
# The compiler's own DLLs (libstdc++, libgcc_s, winpthread).
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE CARROWICK_MINGW_STDCXX OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libwinpthread-1.dll
                OUTPUT_VARIABLE CARROWICK_MINGW_PTHREAD OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(CARROWICK_MINGW_DLLS "${CARROWICK_MINGW_STDCXX}" DIRECTORY)
get_filename_component(CARROWICK_MINGW_PTHREAD_DLLS "${CARROWICK_MINGW_PTHREAD}" DIRECTORY)

configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in" "${CMAKE_BINARY_DIR}/wine-run.sh" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run.sh")

set(CARROWICK_QT_TRANSLATIONS "${QT_HOST_PATH}/share/qt6/translations" CACHE PATH "Qt's translations (platform-neutral .qm files)")
file(MAKE_DIRECTORY "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/translations")
configure_file("${CARROWICK_QT_TRANSLATIONS}/qtbase_zh_CN.qm" "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/translations/qtbase_zh_CN.qm" COPYONLY)
