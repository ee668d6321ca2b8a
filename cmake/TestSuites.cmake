# Registers a GoogleTest program with CTest one test suite at a time: each CTest test runs
# one suite (`Panes.*`) in one process. A process of a sanitizer build costs about a second
# of processor time before and after its tests (loading the program, registering its
# globals, the leak check), so one process per test case spent more time starting than
# testing. The suites are listed when CTest starts, so a new suite needs no new configure.
#
#   tellora_test_suites(TARGET LABELS <labels> TIMEOUT <seconds>)
#
# Sets `<target>_TESTS` to the names it registered, for TEST_INCLUDE_FILES read after it.
function(tellora_test_suites target)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS" ${ARGN})
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    file(GENERATE OUTPUT "${script}" CONTENT "include(\"${CMAKE_SOURCE_DIR}/cmake/TestSuitesList.cmake\")
tellora_list_test_suites(\"${target}\" \"$<TARGET_FILE:${target}>\" \"${ARG_LABELS}\" ${ARG_TIMEOUT})
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
