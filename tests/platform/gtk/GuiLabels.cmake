# Read by CTest after the desktop tests were listed: every one of them opens windows on an
# X server of its own (started by the test) and carries the "gui" label. Each runs an X
# server, the engine's web and network processes and the test itself, so it counts as four
# processors: at most two of them share the machine with the other tests, and their waits
# stay well inside their limits on a loaded machine. They are the longest tests and would
# otherwise start last (CTest starts tests in the order declared when it knows no costs, as
# on a fresh build), leaving a tail of window tests alone two at a time; a high COST starts
# them first, and the short tests fill the end.
foreach(program platform_gtk_tests desktop_tests)
    if(DEFINED ${program}_TESTS)
        set_tests_properties(${${program}_TESTS} PROPERTIES LABELS "${program};gui" PROCESSORS 4 TIMEOUT 1200 COST 1000)
    endif()
endforeach()
