# Fails when a C++ source of the project is not as clang-format (with the
# project's .clang-format) would write it.
# Run with: cmake -DSOURCE_DIR=<project> -DCLANG_FORMAT=<program> -P FormatCheck.cmake
set(folders app bench cli db messages migration platform stages tests tools)

set(sources "")
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    list(APPEND sources ${found})
endforeach()
list(SORT sources)

set(failures "")
foreach(source IN LISTS sources)
    execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror "${source}"
                    WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(NOT status EQUAL 0)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        string(APPEND failures "  ${shown}\n")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "Out of format (run clang-format -i on them):\n${failures}")
endif()
list(LENGTH sources count)
message(STATUS "Format: ${count} files as clang-format writes them")
