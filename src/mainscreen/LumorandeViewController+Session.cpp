// Session save and restore: when the application leaves the foreground the state of the
// main screen is kept as one bookmark titled "Last Session"; at the next start that
// record is opened like a tapped bookmark, which reopens the document that was open.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/ThumbImageView.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "utilities/FileHelper.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {
constexpr const char* kBookmarksTable = "bookmarks_table";
constexpr double kWelcomeDelay = 3.0;
constexpr double kWelcomeAvatarTime = 10.0;
}

void LumorandeViewController::saveSession()
{
    shell.isAppFinishing = true;
    RunLoop::main()->cancelPrevious(this, "saveScribel", Value());
    saveScribel();
    if (shell.isLauncherVisible)
        hideLauncher();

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
            launcher.lumoRecords = dbManager->getLumoRecords_filter(kBookmarksTable, "");
            if (auto& row = launcher.bookmarksScrollView) {
                std::vector<std::shared_ptr<View>> removed;
                for (auto& child : row->subviews()) {
                    auto icon = std::dynamic_pointer_cast<ThumbImageView>(child);
                    if (!icon)
                        continue;
                    if (icon->tag() == deletedIndex) {
                        removed.push_back(icon);
                        continue;
                    }
                    if (icon->tag() > deletedIndex) {
                        const long tag = icon->tag() - 1;
                        for (auto& part : icon->subviews())
                            part->setTag(tag);
                        icon->setTag(tag);
                    }
                }
                for (auto& icon : removed)
                    icon->removeFromSuperview();
            }
        }
    }

    // With the finishing flag set the recording writes the "Last Session" record, last
    // in the bookmarks table; it also stops any page still loading in the panes.
    updateLumorandeDB(kBookmarksTable);
}

void LumorandeViewController::avatarAndLastSessionLaunch()
{
    if (speech.prj) {
        int x = isPad() ? static_cast<int>(view()->frame().width() / 2) : 40;
        speech.prj->addSubviewTo_x_y(view(), x, -600);
        speech.prj->hideAvatar(true);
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
        afterDelay(*this, kWelcomeDelay, "firstTimeLaunchWelcome", [](LumorandeViewController& self) {
            self.firstTimeLaunchWelcome();
        });
    }

    shell.bootingLumorande = false;
}

void LumorandeViewController::firstTimeLaunchWelcome()
{
    afterDelay(*this, kWelcomeAvatarTime, "hideAvatar", [](LumorandeViewController& self) {
        if (self.speech.prj)
            self.speech.prj->hideAvatar(true);
    });
    makeRemoteTTS_lang("Welcome to Tellora! Please, read this document if you want to learn how to use this App. Thank you!",
        std::string("EnglishUs"));
    updateURLTextField();
}
