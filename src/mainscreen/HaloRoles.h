#pragma once

// What the halo asks of the screen around it, by the part each role plays: a handful of
// operations each. One object may play several roles; HaloRoles::playedBy hands all of
// them from one that plays them all. Operations a screen without the thing asked may skip
// have empty bodies. The operations keep the screen's names.

#include "platform/graphics/Geometry.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

class LookUps;
class ReadAloud;

namespace platform {
class Button;
class View;
class WebView;
}

// The control a halo trigger came from.
enum class HaloSender { DocumentReadAloud, Search, PageReadAloud, PaneHalo, Extensions, Other };

// What the main halo shows of the current pane.
struct HaloPaneMenu {
    std::shared_ptr<platform::WebView> webView;
    bool canGoBack { false };
    bool canGoForward { false };
    bool isReadable { false };
    bool isRSSable { false };
    bool isTranslatable { false };
};

// The window the halo opens in (the device and the notices: ScreenDevice.h, ScreenNotices.h).
class HaloWindow {
public:
    virtual ~HaloWindow() = default;
    virtual std::shared_ptr<platform::View> mainView() = 0;
    virtual bool isBooting() const { return false; }
    virtual void showCortain() { }
    virtual void hideCortain() { }
};

// Where a halo is asked from: the control pressed, the touch, the keyboard.
class HaloControls {
public:
    virtual ~HaloControls() = default;
    virtual HaloSender senderKind(const platform::Button& sender) const = 0;
    virtual platform::Point locationTap() const = 0;
    virtual void setLocationTap(platform::Point point) = 0;
    virtual bool isTypingInLauncherField() const { return false; }
    virtual void disablePageReadAloudButton() { }
};

// What the web panes (1..3) do for the halo beyond the panes themselves (ScreenPanes.h):
// their menus and history.
class HaloPanes {
public:
    virtual ~HaloPanes() = default;
    // Nothing when the current pane is none of the three.
    virtual std::optional<HaloPaneMenu> currentPaneMenu() const = 0;
    virtual bool isCurrentPaneInReaderOrFeed() const { return false; }
    virtual void showSelectedTab(int pane) = 0;
    virtual void browserBack(int pane) = 0;
    virtual void browserForward(int pane) = 0;
    virtual void reload_webView(int pane) = 0;
};

// The browser's tools beside the panes.
class HaloBrowserTools {
public:
    virtual ~HaloBrowserTools() = default;
    virtual void openURLInWindow(const std::string& url) = 0;
    virtual void openLinkInAnotherPane(const std::string& url) = 0;
    virtual void showNewURLBar() = 0;
    virtual void showFindOnPage() = 0;
    virtual void delHistory() = 0;
    virtual void delCookies() = 0;
};

// The reading list: cleaned pages, feeds and pages kept for later.
class HaloReading {
public:
    virtual ~HaloReading() = default;
    virtual void readRSS(int pane) = 0;
    virtual void readerWebsite(int pane, bool thenTranslateOrReadAloud) = 0;
    // The pane says it is saving, then saves its page for later reading.
    virtual void saveReadLaterOffline(int pane) = 0;
    virtual void readAloudWebPage() = 0;
};

// Page translation and its target language.
class HaloTranslation {
public:
    virtual ~HaloTranslation() = default;
    virtual void translateWebsite(int pane) = 0;
    virtual void refreshTranslationTargets() { }
    // None while the translation service has not said which languages it reaches.
    virtual std::optional<std::set<std::string>> translationTargets() { return std::nullopt; }
    // Says why a language is out of reach; false when it is not.
    virtual bool tellUnreachableTranslation(const std::string&) { return false; }
    virtual std::string firstTranslationLanguage() const = 0;
    virtual void setFirstTranslationLanguage(const std::string& code) = 0;
};

// Look-ups of the selected web text in a neighbouring pane.
class HaloLookUps {
public:
    virtual ~HaloLookUps() = default;
    virtual void googleContextMenu() = 0;
    virtual void bingContextMenu() = 0;
    virtual void yahooContextMenu() = 0;
    virtual void wikiContextMenu() = 0;
    virtual void dictionaryContextMenu() = 0;
};

// The features the halo hands its speech choices and the look-ups' sites to whole: a
// reading language sets both.
class HaloFeatures {
public:
    virtual ~HaloFeatures() = default;
    virtual ReadAloud& readAloud() = 0;
    virtual LookUps& lookUps() = 0;
};

// The open document's text and editing.
class HaloDocument {
public:
    virtual ~HaloDocument() = default;
    virtual bool isEditingDocument() const = 0;
    virtual std::string documentText() const = 0;
    // The keyboard leaves the document's text.
    virtual void endDocumentTyping() { }
    virtual void scribelContextMenuL() = 0;
    virtual void scribelContextMenu() = 0;
    virtual void createNewScribel() = 0;
    virtual void undoTextView() = 0;
    virtual void redoTextView() = 0;
};

// What the open document is turned into: mails, a print, a preview, a copy.
class HaloDocumentOutput {
public:
    virtual ~HaloDocumentOutput() = default;
    virtual void emailScribel() = 0;
    virtual void emailPDFScribel() = 0;
    virtual void printScribel() = 0;
    virtual void previewHTMLScribel() = 0;
    virtual void copyScribel() = 0;
};

class HaloSketch {
public:
    virtual ~HaloSketch() = default;
    virtual void toggleSkecthEditor() = 0;
    virtual void copySketch() = 0;
    virtual void emailSketch() = 0;
    virtual void loadSketchFromPhotos() = 0;
    virtual void saveSketchInPhotos() = 0;
};

// The launcher, the saved documents and the cloud store.
class HaloLibrary {
public:
    virtual ~HaloLibrary() = default;
    virtual void toggleLauncher() = 0;
    virtual void addNewIcon() = 0;
    virtual void showSavedDocuments() = 0;
    virtual void toCloudStore() = 0;
    virtual void unlinkCloudStore() = 0;
};

// Sharing the current pane's page.
class HaloPageSharing {
public:
    virtual ~HaloPageSharing() = default;
    virtual void emailWebsite(int pane) = 0;
    virtual void twitterWebsite(int pane) = 0;
    virtual void facebookWebsite(int pane) = 0;
    virtual void shareWebsiteWith(int pane) = 0;
};

// Sharing the selected web text or the document's text.
class HaloTextSharing {
public:
    virtual ~HaloTextSharing() = default;
    virtual void emailContextMenu() = 0;
    virtual void emailSelectionMarkup(const std::string& selectionHTML) = 0;
    virtual void twitterContextMenu() = 0;
    virtual void facebookContextMenu() = 0;
    virtual void shareSelectedTextWith() = 0;
    virtual void shareDocumentTextWith() = 0;
};

// Telling friends about the application and its makers about it.
class HaloTellAFriend {
public:
    virtual ~HaloTellAFriend() = default;
    virtual void sendTellAFriendEmail() = 0;
    virtual void sendFeedbackEmail() = 0;
    virtual void postTellAFriendTwitter() = 0;
    virtual void postTellAFriendFacebook() = 0;
};

struct HaloRoles {
    HaloWindow& window;
    HaloControls& controls;
    HaloPanes& panes;
    HaloBrowserTools& browserTools;
    HaloReading& reading;
    HaloTranslation& translation;
    HaloLookUps& lookUps;
    HaloFeatures& features;
    HaloDocument& document;
    HaloDocumentOutput& documentOutput;
    HaloSketch& sketch;
    HaloLibrary& library;
    HaloPageSharing& pageSharing;
    HaloTextSharing& textSharing;
    HaloTellAFriend& tellAFriend;

    template<typename Player>
    static HaloRoles playedBy(Player& player)
    {
        return { player, player, player, player, player, player, player, player, player, player, player, player, player, player, player };
    }
};
