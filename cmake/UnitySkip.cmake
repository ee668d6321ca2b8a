# Sources that keep a private name another source of their library or test program also
# uses; they compile on their own in a unity build (tellora_unity_build).
set(TELLORA_UNITY_SKIP
    src/browser/FPFeedParser.cpp
    src/browser/PageCommand.cpp
    src/mainscreen/LumorandeViewController+Launcher.cpp
    src/mainscreen/MainInterfaceBrowser.cpp
    src/mainscreen/MainInterfaceEditor.cpp
    src/mainscreen/MainInterfaceLauncher.cpp
    src/mainscreen/LumorandeViewController+Speech.cpp
    src/speech/ReadAloud+Avatar.cpp
    src/speech/ReadAloud+Export.cpp
    src/speech/ReadAloud.cpp
    src/speech/Recorder.cpp
    tests/browser/FeedParserTests.cpp
    tests/browser/LookUpTests.cpp
    tests/browser/PaneTests.cpp
    tests/desktop/KeyboardJourneyTests.cpp
    tests/desktop/SharingJourneyTests.cpp
    tests/mainscreen/InterfaceActionsTests.cpp
    tests/mainscreen/ShareOperationsTests.cpp
    tests/mainscreen/WindowTests.cpp
    tests/peers/ProxyServer.cpp
)
