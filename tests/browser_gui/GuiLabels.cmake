# Read by CTest after the tests were listed: the panes' tests in the real window open it on
# an X server of their own and carry the "gui" label. Each starts the whole main screen with
# its engine processes, so they take turns (one lock) and may wait longer than most tests.
# They start after the desktop window tests (a lower COST), which then start two at a time,
# and before the short tests.
if(DEFINED browser_gui_tests_TESTS)
    set_tests_properties(${browser_gui_tests_TESTS} PROPERTIES LABELS "browser_gui_tests;gui" RESOURCE_LOCK "browser_gui_window" TIMEOUT 1200 COST 500)
endif()
