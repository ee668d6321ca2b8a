# Starts the program headless with the loader naming every file it opens, and fails when any
# file it opened before its main loop ran matches PATTERN. What the program loads later (a
# session saved at exit draws a thumbnail, and so opens the SVG library) does not count.
#   cmake -DPROGRAM=... -DHOME_FOLDER=... -DPATTERN=... -P HeadlessStartLibraries.cmake
execute_process(COMMAND "${CMAKE_COMMAND}" -E env LD_DEBUG=files
        "${PROGRAM}" --headless --exit-after 0.5 --home "${HOME_FOLDER}"
    OUTPUT_QUIET ERROR_VARIABLE log RESULT_VARIABLE exited)
# The loader and the program's log share standard error, written in the order they happen.
string(FIND "${log}" "Main loop running." running)
if(NOT exited EQUAL 0 OR running EQUAL -1)
    message(FATAL_ERROR "The program did not start and end cleanly (${exited}):\n${log}")
endif()
string(SUBSTRING "${log}" 0 ${running} start)
string(REGEX MATCHALL "file=(${PATTERN})[^ ]*" loaded "${start}")
if(loaded)
    list(REMOVE_DUPLICATES loaded)
    message(FATAL_ERROR "A headless start loaded: ${loaded}")
endif()
string(REGEX MATCHALL "file=[^ ]+ \\[0\\];  (needed|dynamically)" opened "${start}")
list(LENGTH opened count)
message(STATUS "A headless start opened ${count} shared objects, none matching ${PATTERN}")
