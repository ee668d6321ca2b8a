// Session save and restore: when the application leaves the foreground the state of the
// main screen is kept as one bookmark titled "Last Session"; at the next start that
// record is opened like a tapped bookmark, which reopens the document that was open.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/SessionCheckpoints.h"
#include "mainscreen/ThumbImageView.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LibrarySchema.h"
#include "utilities/FileHelper.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <utility>

using namespace platform;
using library::LibraryTable;

namespace {
const char* const kBookmarksTable = library::tableName(LibraryTable::Bookmarks);
}

// Replaces the "Last Session" record (and its icon and folder) by one of the screen now.
static void writeLastSession(LumorandeViewController& c);

namespace {
constexpr double kWelcomeDelay = 3.0;
constexpr double kWelcomeAvatarTime = 10.0;
}

void LumorandeViewController::saveSession()
{
    shell.isAppFinishing = true;
    RunLoop::main()->cancelPrevious(this, "saveScribel", Value());
    saveScribel();
    if (launcher().isVisible())
        hideLauncher();
    writeLastSession(*this);
}

void LumorandeViewController::checkpointSession()
{
    // The same record as at the exit, while the screen stays as it is: the launcher open,
    // the program running on.
    RunLoop::main()->cancelPrevious(this, "saveScribel", Value());
    saveScribel();
    const bool finishing = std::exchange(shell.isAppFinishing, true);
    writeLastSession(*this);
    shell.isAppFinishing = finishing;
    addIconsToScrollView(kBookmarksTable);
    platform::log("Session kept");
}

namespace {

// What the session record would hold: the panes' pages and the open document.
std::string sessionContents(LumorandeViewController& c)
{
    std::string contents;
    for (int n = 1; n <= 3; ++n) {
        PaneState& state = *c.pane(n);
        auto request = state.webView ? state.webView->request() : std::nullopt;
        contents += (state.isRSSActivated ? state.RSSfeeds : request ? request->url().absoluteString() : std::string()) + "\n";
    }
    contents += std::to_string(c.documentEditor().openDocumentIndex());
    return contents;
}

// Taking the record stops loads and ends typing: it waits for a quiet moment.
bool sessionMustWait(LumorandeViewController& c)
{
    if (c.shell.isAppFinishing || c.shell.bootingLumorande || c.launcher().isTypingInField() || c.halo().isMenuVisible())
        return true;
    for (int n = 1; n <= 3; ++n) {
        if (auto& web = c.pane(n)->webView; web && web->isLoading())
            return true;
    }
    return false;
}

}

static void writeLastSession(LumorandeViewController& c)
{
    auto& dbManager = c.dbManager;
    auto& fileHelper = c.fileHelper;
    if (dbManager) {
        LumoItem session = dbManager->getLumoRecordWithTitle_tableName(kLastSessionTitle, kBookmarksTable);
        if (session.title) {
            const int deletedIndex = session.orderIndex;
            // The records after the old session move up one place in the same transaction
            // as the delete, whether or not their icons are on screen, so the table's order
            // indexes stay dense.
            dbManager->deleteLumoRecordClosingGap_tableName(session, kBookmarksTable);
            if (auto folder = library::itemFolderPath(session.kUUID.value_or(std::string())); folder && fileHelper)
                fileHelper->deleteFile(*folder);
            c.launcher().removeSessionIcon(deletedIndex);
        }
    }

    // With the finishing flag set the recording writes the "Last Session" record, last
    // in the bookmarks table; it also stops any page still loading in the panes.
    c.updateLumorandeDB(kBookmarksTable);
}

void LumorandeViewController::avatarAndLastSessionLaunch()
{
    if (readAloudFeature().prj()) {
        int x = isPad() ? static_cast<int>(view()->frame().width() / 2) : 40;
        readAloudFeature().prj()->addSubviewTo_x_y(view(), x, -600);
        readAloudFeature().prj()->hideAvatar(true);
    }
    shell.notDone = false;

    if (dbManager) {
        LumoItem session = dbManager->getLumoRecordWithTitle_tableName(kLastSessionTitle, kBookmarksTable);
        if (session.title)
            didPressIconButton_type(session.orderIndex, kTypeBookmark);
    }

    auto& defaults = UserDefaults::standard();
    if (!defaults.boolean("AlreadyRan")) {
        defaults.set("AlreadyRan", true);
        afterDelay(*this, kWelcomeDelay, "firstTimeLaunchWelcome", [](LumorandeViewController& self) { self.firstTimeLaunchWelcome(); });
    }

    shell.bootingLumorande = false;

    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    SessionCheckpoints::Hooks hooks;
    hooks.save = [weak] {
        if (auto self = weak.lock())
            self->checkpointSession();
    };
    hooks.contents = [weak] {
        auto self = weak.lock();
        return self ? sessionContents(*self) : std::string();
    };
    hooks.busy = [weak] {
        auto self = weak.lock();
        return !self || sessionMustWait(*self);
    };
    sessionCheckpoints = SessionCheckpoints::start(std::move(hooks));
}

void LumorandeViewController::firstTimeLaunchWelcome()
{
    afterDelay(*this, kWelcomeAvatarTime, "hideAvatar", [](LumorandeViewController& self) {
        if (self.readAloudFeature().prj())
            self.readAloudFeature().prj()->hideAvatar(true);
    });
    makeRemoteTTS_lang(
        "Welcome to Tellora! Please, read this document if you want to learn how to use this App. Thank you!", std::string("EnglishUs"));
    updateURLTextField();
}
