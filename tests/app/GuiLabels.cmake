# Read by CTest after the application's journeys were listed: they open the real window on
# an X server of their own and carry the "gui" label.
if(DEFINED app_tests_TESTS)
    set_tests_properties(${app_tests_TESTS} PROPERTIES LABELS "app_tests;gui")
endif()
