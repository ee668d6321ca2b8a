// Reader mode: the bundle's reader script cleans a pane's page into an article. The call
// "articleReader.init(n)" names the pane and what follows; the script reports its end with
// the command "readerFinished=n", posted to the pane's web view, whose handler reads aloud,
// translates or adds a launcher icon. The pane awaits that one completion from the moment
// it asks (browser/PageCommandGate.h). Two zoom steps change a pane's text size through the
// utility script.

#include "mainscreen/LumorandeViewController.h"

#include "browser/PageCommandGate.h"
#include "browser/PaneControls.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

using namespace platform;

namespace {

void showBusyWithHalo(PaneState& pane)
{
    browser::showBusy(pane);
    browser::setHidden(pane.haloBrowserMenuButton, false);
}

// Asks the reader script to clean the pane's page and report back with `number`.
void startReader(PaneState& pane, int number)
{
    browser::awaitCompletion(pane, browser::PageCommandKind::ReaderFinished, number);
    browser::evaluate(pane, platform::format("articleReader.init(%d)", number));
}

}

void LumorandeViewController::readerWebsite(int number, ReaderFollowUp followUp)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    bool thenRead = followUp == ReaderFollowUp::TranslateOrReadAloud;

    browser::setHidden(browser.readAloudButton, false);
    browser::setHidden(browser.readerButton, true);
    if (editor.isEditingScribel)
        hideKeyboard();
    browser::setHidden(state->logoGoogle, true);
    halo.didPressedBrowsertHaloMenu = false;

    if (number == 3) {
        browser::evaluate(*state, scripts.readerJS);
        if (thenRead) {
            if (!state->isReaderActivated) {
                startReader(*state, 3);
            } else {
                // The page is clean already: read it aloud at once.
                readAloud3();
            }
            state->isReaderActivated = true;
        } else {
            startReader(*state, 6);
            showBusyWithHalo(*state);
        }
        return;
    }

    popupToastNotification_desc_displaytime(browser::paneNoticeTitle(number), "Cleaning current Web page...", 3.0);
    state->isReaderActivated = true;
    std::string address;
    if (!state->isRSSActivated) {
        address = browser::evaluate(*state, "location.href");
        reading.hostname[static_cast<std::size_t>(number - 1)] = browser::evaluate(*state, "location.hostname");
    } else {
        address = state->RSSfeeds;
    }
    state->currentURL = address;
    addCurrentURLToHistory(number);

    browser::evaluate(*state, scripts.readerJS);
    if (thenRead) {
        startReader(*state, number);
        return;
    }
    startReader(*state, number + 3);
    if (number == 1)
        showBusyWithHalo(*state);
    else
        browser::showResting(*state, number);
}

void LumorandeViewController::readerZoom(int number, ReaderZoom zoom)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    if (editor.isEditingScribel)
        hideKeyboard();
    browser::evaluate(*state, scripts.utilsJS);
    browser::evaluate(*state, zoom == ReaderZoom::In ? "increaseFontSize()" : "decreaseFontSize()");
}
