#pragma once

// FakeLauncherRoles: the screen around the launcher in every role it asks of it, as small as
// the feature needs. A screen view, a real library file of the test's own (rebuilt from the
// schema, so its four tables start empty) and the open document's index and title; it
// records what the launcher asks of the screen: the curtain, the document's saving and
// typing, the items it opens, the item folders it deletes, the commands typed into its
// search field and the screen's touches.

#include "mainscreen/Launcher.h"

#include "library/DbManager.h"

#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class FakeLauncherRoles final : public LauncherAllRoles {
public:
    // The library file's name in the documents folder; each test names its own, so that a
    // test starts from empty tables.
    explicit FakeLauncherRoles(const std::string& libraryName) { library.initDb(libraryName); }

    platform::View* launcherScreenView() override { return screen.get(); }
    DbManager* launcherLibrary() override { return withLibrary ? &library : nullptr; }
    bool launcherAppIsFinishing() const override { return finishing; }
    bool launcherIsLandscape() const override { return landscape; }
    void launcherLeaveOfflinePage() override { asked.emplace_back("leave offline page"); }
    void launcherLoadTypedCommand(const std::string& command) override { typedCommands.push_back(command); }

    void launcherSaveOpenDocument() override { asked.emplace_back("save document"); }
    void launcherEndDocumentTyping(bool includingTitle) override
    {
        asked.emplace_back(includingTitle ? "end document and title typing" : "end document typing");
    }
    void launcherShowCurtain() override { ++curtain; }
    void launcherHideCurtain() override { --curtain; }
    void launcherSetScreenTouchesEnabled(bool enabled, bool) override { screenTouches = enabled; }
    std::optional<platform::Rect> launcherFocusedPaneBar() override { return focusedPaneBar; }

    void launcherOpenItem(int orderIndex, const std::string& type) override { opened.emplace_back(orderIndex, type); }

    long launcherOpenDocumentIndex() const override { return openDocument; }
    void launcherSetOpenDocumentIndex(long index) override { openDocument = index; }
    void launcherSetOpenDocumentTitle(const std::string& title) override { openDocumentTitle = title; }
    void launcherOpenDocumentDeleted() override
    {
        asked.emplace_back("open document deleted");
        openDocument = kNoDocument;
    }
    void launcherDocumentsEmptied() override { asked.emplace_back("documents emptied"); }
    void launcherDeleteItemFolder(const std::string& folder) override { deletedFolders.push_back(folder); }

    static constexpr long kNoDocument = 555555;

    std::shared_ptr<platform::View> screen { std::make_shared<platform::View>(platform::Rect(0, 0, 768, 1024)) };
    DbManager library;
    bool withLibrary { true };
    bool finishing { false };
    bool landscape { false };
    std::optional<platform::Rect> focusedPaneBar;

    std::vector<std::string> asked;
    // Shown curtains less hidden ones.
    int curtain { 0 };
    bool screenTouches { true };
    std::vector<std::pair<int, std::string>> opened;
    long openDocument { kNoDocument };
    std::string openDocumentTitle;
    std::vector<std::string> deletedFolders;
    std::vector<std::string> typedCommands;
};

}
