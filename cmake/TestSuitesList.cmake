# Read by CTest when it starts (see TestSuites.cmake): asks a test program for its suites
# and adds one test for each. A program that cannot list its tests becomes one failing test
# that says so, rather than silently none.
function(tellora_list_test_suites target program labels timeout)
    if(NOT EXISTS "${program}")
        add_test("${target}_NOT_BUILT" "${program}")
        set(${target}_TESTS "${target}_NOT_BUILT" PARENT_SCOPE)
        return()
    endif()
    execute_process(COMMAND "${program}" --gtest_list_tests
        OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
    if(NOT status EQUAL 0)
        add_test("${target}_CANNOT_LIST_TESTS" "${CMAKE_COMMAND}" -E echo "${program} --gtest_list_tests: ${status} ${errors}")
        set_tests_properties("${target}_CANNOT_LIST_TESTS" PROPERTIES WILL_FAIL TRUE)
        set(${target}_TESTS "${target}_CANNOT_LIST_TESTS" PARENT_SCOPE)
        return()
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    set(names)
    foreach(line IN LISTS lines)
        # Suite lines start in the first column and end in a dot (a comment may follow);
        # test lines are indented.
        if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
            set(suite "${CMAKE_MATCH_1}")
            set(name "${suite}.*")
            add_test("${name}" "${program}" "--gtest_filter=${suite}.*")
            set_tests_properties("${name}" PROPERTIES LABELS "${labels}" TIMEOUT ${timeout})
            list(APPEND names "${name}")
        endif()
    endforeach()
    set(${target}_TESTS "${names}" PARENT_SCOPE)
endfunction()
