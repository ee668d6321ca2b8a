# Read by CTest after the desktop tests were listed: every one of them opens windows on an
# X server of its own (started by the test) and carries the "gui" label.
if(DEFINED platform_gtk_tests_TESTS)
    set_tests_properties(${platform_gtk_tests_TESTS} PROPERTIES LABELS "platform_gtk_tests;gui")
endif()
if(DEFINED desktop_tests_TESTS)
    set_tests_properties(${desktop_tests_TESTS} PROPERTIES LABELS "desktop_tests;gui")
endif()
