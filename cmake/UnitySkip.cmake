# Sources that compile on their own in a unity build (tellora_unity_build). The tests below
# include X11's headers, whose type names (Window, Screen, Font) and macros (None, Status)
# clash with the names of the other tests of their program; the main interface's parts keep
# the private constants of the address bars' part (kBar, kParkedY).
set(TELLORA_UNITY_SKIP
    src/mainscreen/MainInterfaceBrowser.cpp
    src/mainscreen/MainInterfaceEditor.cpp
    src/mainscreen/MainInterfaceLauncher.cpp
    tests/desktop/KeyboardJourneyTests.cpp
    tests/desktop/SharingJourneyTests.cpp
    tests/mainscreen/WindowTests.cpp
)
