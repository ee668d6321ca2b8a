// Adding the current page to the library: a reader-mode page becomes a read-later copy, a
// feed a feed record and any other page a bookmark, each announced by a pop-up notice.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneControls.h"
#include "library/LibrarySchema.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"

using namespace platform;
using library::LibraryTable;

namespace {
constexpr double kToolBarDelay = 0.2;
// A bookmark or feed is stored at once; the tool bar takes touches again after this (a
// read-later copy gives it back itself when the copy is made).
constexpr double kToolBarBackDelay = 1.5;
constexpr double kNoticeTime = 8.0;
}

void LumorandeViewController::addNewIcon()
{
    if (launcher().isVisible())
        return;
    const int number = webPanes().currentPaneNumber();
    PaneState* state = pane(number);
    if (!state)
        return;
    if (text::hasPrefix(state->currentURL, "lumorande://TopSites") && !readingList().isReaderActivated(number))
        return;

    afterDelay(
        *this, kToolBarDelay, "disableBrowsersMainToolBar", [](LumorandeViewController& self) { self.disableBrowsersMainToolBar(); });

    if (readingList().isReaderActivated(number)) {
        if (state->activityInd)
            state->activityInd->startAnimating();
        if (state->title)
            state->title->setHidden(true);
        popupToastNotification_desc_displaytime(
            browser::paneNoticeTitle(number), "Current Web Page downloaded and added to your ReadLater Library", kNoticeTime);
        updateLumorandeDB(library::tableName(LibraryTable::ReadLater));
        return;
    }
    if (readingList().isRSSActivated(number)) {
        popupToastNotification_desc_displaytime("Tellora Alert", "Current RSS Feed added to your favorites", kNoticeTime);
        updateLumorandeDB(library::tableName(LibraryTable::RSS));
    } else {
        popupToastNotification_desc_displaytime("Tellora Alert", "Current Web Page added to your favorites", kNoticeTime);
        updateLumorandeDB(library::tableName(LibraryTable::Bookmarks));
    }
    afterDelay(
        *this, kToolBarBackDelay, "enableBrowsersMainToolBar", [](LumorandeViewController& self) { self.enableBrowsersMainToolBar(); });
}

void LumorandeViewController::addNewIcon1()
{
    showSelectedTab(1);
    addNewIcon();
}

void LumorandeViewController::addNewIcon2()
{
    showSelectedTab(2);
    addNewIcon();
}

void LumorandeViewController::addNewIcon3()
{
    showSelectedTab(3);
    addNewIcon();
}
