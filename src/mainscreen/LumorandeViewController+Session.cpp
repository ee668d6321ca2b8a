// Session save and restore: the state of the main screen kept as the bookmark "Last
// Session" when the application leaves the foreground, and reopened at start-up.
//
// NOTE: the record itself is written by the library recording, and reopened by the icon
// opening, when those land; until then saving stores the open document and restoring
// reopens the document the session record names.

#include "mainscreen/LumorandeViewController.h"

#include "library/DbManager.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {
constexpr const char* kBookmarksTable = "bookmarks_table";
constexpr const char* kScribelsTable = "scribels_table";
constexpr double kWelcomeDelay = 3.0;
}

void LumorandeViewController::saveSession()
{
    shell.isAppFinishing = true;
    RunLoop::main()->cancelPrevious(this, "saveScribel", Value());
    saveScribel();
    // FIXME: hide the launcher and replace the "Last Session" bookmark once the launcher
    // and the library recording land.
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
        if (session.title) {
            // While booting, opening the session's bookmark reopens its document and counts
            // no visit. FIXME: route through the icon opening once it lands.
            LumoItem document = dbManager->getLumoRecordAt_tableName(session.scribelIDLastSession, kScribelsTable);
            if (document.title) {
                std::string documentText = document.scribelContent.value_or(std::string());
                if (editor.scribelContentTextView)
                    editor.scribelContentTextView->setText(documentText);
                if (editor.scribelTitle)
                    editor.scribelTitle->setText(*document.title);
                if (editor.scribelsView)
                    editor.scribelsView->setTag(document.orderIndex);
                if (editor.scribelCharsWordsCounter)
                    editor.scribelCharsWordsCounter->setText(counterText(documentText));
                editor.isscribelMaximized = document.scribelMaximized != 0;
                resizeTextEditor();
            }
        }
    }

    auto& defaults = UserDefaults::standard();
    if (!defaults.boolean("AlreadyRan")) {
        defaults.set("AlreadyRan", true);
        std::weak_ptr<Responder> weak = weak_from_this();
        RunLoop::main()->performAfter(kWelcomeDelay, weak, "firstTimeLaunchWelcome", Value(), [weak] {
            if (auto self = std::static_pointer_cast<LumorandeViewController>(weak.lock()))
                self->firstTimeLaunchWelcome();
        });
    }

    shell.bootingLumorande = false;
}

void LumorandeViewController::firstTimeLaunchWelcome()
{
    // FIXME: the spoken welcome and the avatar's hiding land with read-aloud.
}
