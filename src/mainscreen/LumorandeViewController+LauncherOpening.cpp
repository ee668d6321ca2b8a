// Opening a library item from its icon: a tap counts a visit and opens the record. A
// document goes into the editor; a bookmark's page, a feed's entries or a read-later copy
// are shown in a pane. A read-later copy is always opened from its files in the item
// folder, never from the live page, so it reads the same offline.

#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/ThumbImageView.h"

#include "browser/PageTranslator.h"
#include "browser/PaneControls.h"
#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LibrarySchema.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URL.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

using namespace platform;
using library::LibraryTable;

namespace {

constexpr const char* kMissingCopyText = "The offline copy of this page is missing.";
constexpr const char* kNoAddressText = "This library item has no address to open.";

}

// Handles a tap on a launcher icon. Checks run in a fixed order: network first, then icon editing
// or an empty type, then a delete in progress. Only after all three is the offline-copy flag
// cleared, the curtain hidden and the record opened in pane 1. Outside start-up, the launcher then
// hides.
void LumorandeViewController::didPressIconButton_type(int orderIndex, const std::string& type)
{
    // Without a connection, only read-later copies and documents pass, because both open from
    // local data. During start-up every type passes so the session can be restored. Any other type
    // hides pane 3's browser view and shows the no-network alert.
    if (!networkMonitor().isConnected() && type != kTypeReadLater && type != kTypeScribel && !sessionLifeCycle().isBooting()) {
        browser::setHidden(pane(3)->browserView, true);
        noNetworkAlert();
        return;
    }
    if (launcher().isEditingIcons() || type.empty())
        return;
    // The launcher's search field gives up the keyboard before anything opens.
    if (launcher().views().launcherURLSearchInput)
        launcher().views().launcherURLSearchInput->resignFirstResponder();
    if (launcher().isDeletingIcon()) {
        platform::log("closing Scribel!!! try again");
        return;
    }
    // Cleared for every tap; openLibraryRecordInPane sets it again, and only for a read-later
    // copy.
    loadFilter().setShowingOfflineCopy(false);
    hideFrontalWhiteCortain();
    // An open document is saved now, while the editor still holds its text, and the pending
    // scheduled save is cancelled. The save therefore runs once, before another document's text
    // replaces it.
    if (type == kTypeScribel && documentEditor().openDocumentIndex() != kNoOpenDocumentTag) {
        RunLoop::main()->cancelPrevious(this, "saveScribel", Value());
        saveScribel();
    }
    // A tap always opens into pane 1.
    showBrowsersContent_type_browserID(orderIndex, type, 1);
    if (!sessionLifeCycle().isBooting())
        hideLauncher(true);
}

// Reads the record at orderIndex from the table for the type, counts a visit and then picks one of
// three routes. During start-up, a non-document record restores the last session's document into
// the editor. A document opens in the editor. Every other record goes to openLibraryRecordInPane.
void LumorandeViewController::showBrowsersContent_type_browserID(int orderIndex, const std::string& type, int paneNumber)
{
    browser::setHidden(launcher().views().searchScrollView, true);
    if (launcher().isDeletingIcon()) {
        platform::log("closing Scribel!!! try again");
        return;
    }
    // A type with no table yields a null name, and nothing opens.
    const char* table = tableForRecordType(type);
    if (!dbManager || !table)
        return;
    LumoItem record = dbManager->getLumoRecordAt_tableName(orderIndex, table);
    // The session record that start-up opens is no visit of the user's.
    const bool countVisit = !(type == kTypeBookmark && sessionLifeCycle().isBooting());
    // The visit is counted only when the record has a type; a record without one is neither
    // counted nor opened.
    if (countVisit && record.kType)
        dbManager->updateVisits_tableName(record, table);
    if (!record.kType)
        return;

    auto showDocument = [this](const LumoItem& document) {
        const std::string text = document.scribelContent.value_or(std::string());
        if (documentEditor().textView())
            documentEditor().textView()->setText(text);
        if (documentEditor().titleField())
            documentEditor().titleField()->setText(document.title.value_or(std::string()));
        documentEditor().setOpenDocumentIndex(document.orderIndex);
        if (documentEditor().counterLabel())
            documentEditor().counterLabel()->setText(counterText(text));
    };

    // Only the document named by scribelIDLastSession is read, from the Scribels table. The
    // maximized state is applied even when that document has no title, but its text and size are
    // set only when a title exists.
    if (*record.kType != kTypeScribel && sessionLifeCycle().isBooting()) {
        // Start-up: the session reopens its document; its pages are not loaded again.
        LumoItem document = dbManager->getLumoRecordAt_tableName(record.scribelIDLastSession, library::tableName(LibraryTable::Scribels));
        documentEditor().setMaximized(document.scribelMaximized != 0);
        if (document.title) {
            showDocument(document);
            resizeTextEditor();
        }
        return;
    }

    if (*record.kType == kTypeScribel) {
        // A full-screen editor is shrunk without animation before the new text goes in.
        if (documentEditor().isFullScreen())
            didPressMinimizeEditorScreenNoAnimation();
        showDocument(record);
        showScribelWhenClosed();
        if (documentEditor().textView())
            documentEditor().textView()->setContentOffset(Point { 0, 0 }, true);
        if (documentEditor().documentWindow())
            Animation::transition(
                documentEditor().documentWindow(), 0.8, AnimationOptionCurveEaseIn | AnimationOptionTransitionCurlDown, [] {});
        return;
    }
    // Falls back to pane 1 when paneNumber names no pane.
    openLibraryRecordInPane(record, pane(paneNumber) ? paneNumber : 1);
}

// Answers a file URL for a read-later copy, or nullopt when the copy cannot be used. Example: an
// offlineHTMLURL ending in "/doc.pdf" picks the PDF kind; any other value, or none at all, picks
// HTML. Nullopt comes back when no relative path is formed, when guardedPath fails to join it
// under Documents, or when the file does not exist.
std::optional<net::URL> LumorandeViewController::offlineCopyURL(const LumoItem& record)
{
    // The copy is found by the record's own identifier; the stored offlineHTMLURL only
    // tells which of the two kinds of copy it is.
    const std::string identifier = record.kUUID.value_or(std::string());
    const bool pdf = record.offlineHTMLURL && record.offlineHTMLURL->ends_with("/doc.pdf");
    auto relative = library::offlineCopyPath(identifier, pdf ? library::OfflineCopy::PDF : library::OfflineCopy::HTML);
    if (!relative)
        return std::nullopt;
    auto path = Folders::guardedPath(Folders::documents(), *relative);
    if (!path.ok() || !FileManager::fileExists(path.value()))
        return std::nullopt;
    return net::URL::fileURL(path.value());
}

// Opens a record in the given pane. A feed needs a non-empty url1 and is read through readRSS. A
// read-later copy needs its local file. Any other record needs a url1 that parses as an
// HTTP-family URL. Each failure shows a toast and leaves the pane untouched.
void LumorandeViewController::openLibraryRecordInPane(const LumoItem& record, int number)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    const std::string type = record.kType.value_or(std::string());
    const std::string address = record.url1.value_or(std::string());

    if (type == kTypeRSS) {
        if (address.empty()) {
            popupToastNotification_desc_displaytime(kTellAlertTitle, kNoAddressText, 5.0);
            return;
        }
        // The pane comes into sight and its tab is selected before the feed address is set and
        // read.
        bringPaneIntoSight(number);
        showSelectedTab(number);
        readingList().setRSSfeeds(number, address);
        readRSS(number);
        return;
    }

    std::optional<net::URL> target;
    if (type == kTypeReadLater) {
        target = offlineCopyURL(record);
        if (!target) {
            popupToastNotification_desc_displaytime(kTellAlertTitle, kMissingCopyText, 5.0);
            return;
        }
    } else {
        // An empty address is never parsed.
        target = address.empty() ? std::nullopt : net::URL::parse(address);
        if (!target || !target->isHTTPFamily()) {
            popupToastNotification_desc_displaytime(kTellAlertTitle, kNoAddressText, 5.0);
            return;
        }
    }

    // The page opens where it is seen: a folded or closed pane comes up for it.
    bringPaneIntoSight(number);
    showSelectedTab(number);
    const bool offline = type == kTypeReadLater;
    // The running load stops before the per-page state is reset. Language, RSS, article and DOM
    // detection all start over for the new page, the load counter goes back to zero and the last
    // request is dropped.
    browser::stopQuietly(*this, *state);
    browser::showBusy(*state);
    // RSS view and translation are switched off. Reader mode and the offline flag are on only for
    // a read-later copy.
    readingList().setRSSActivated(number, false);
    pageTranslator().setTranslated(number, false);
    readingList().setReaderActivated(number, offline);
    loadFilter().setShowingOfflineCopy(offline);
    state->detectedLang = false;
    state->detectedRSS = false;
    state->detectedArticle = false;
    state->DOMloaded = false;
    state->webViewLoads = 0;
    state->lastRequest.reset();
    state->currentURL = target->absoluteString();
    // For an offline copy the address field shows the record's url1, not the file URL that is
    // loaded.
    if (state->URLSearchInput)
        state->URLSearchInput->setText(offline ? address : target->absoluteString());
    // The request is built from the resolved target: the file URL for a copy, the parsed address
    // otherwise.
    delayedReset(number, browser::pageRequest(*target));
}
