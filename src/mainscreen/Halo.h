#pragma once

// Halo: the main screen's round menus and what a hold on a page leaves for them. It owns
// the menu, whether a menu or a link and picture sheet is up, the remembered web selection
// and the page elements under the last hold, the command table a choice is looked up in
// (the feature commands first, then the language commands), the controls that open a
// halo, the reading settings a language choice saves and the about screen. A choice
// reaches it 0.3 seconds after the touch: the menu leaves the screen, the elements under
// the hold are read, the action of the first command whose key equals the item's title
// runs, and the voice label is refreshed unless the action declined it. What the
// commands do to the rest of the screen goes through HaloHost. Main thread only.
//
// Files: Halo.cpp (dispatch, about screen), HaloCommands.cpp (the feature commands),
// HaloLanguages.cpp (the language commands and the reading settings), HaloTriggers.cpp
// (which halo opens from which control).

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class BodyDownload;
class HaloMenuViewController;
class LookUps;
class PageTranslator;
class ReadAloud;

namespace platform {
class Button;
class Image;
class ImageView;
class View;
class WebView;
}

// What one choice read from the last hold on a web page, and what its action decides.
struct HaloCommandContext {
    std::string key;
    std::string href;
    std::string text;
    std::string imgSrc;
    // The reader and find actions leave the voice label and the menu flag as they are.
    bool skipClosingStep { false };
};

struct HaloCommand {
    std::string key;
    std::function<void(HaloCommandContext&)> action;
};

// The link, its text and the picture of the page elements under a hold.
struct HaloWebTags {
    std::string href;
    std::string text;
    std::string imgSrc;
};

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

// What the halo asks of the screen around it. The operations keep the screen's names.
class HaloHost {
public:
    virtual ~HaloHost() = default;

    // ---- The screen ----
    virtual std::shared_ptr<platform::View> mainView() = 0;
    virtual bool isPad() const = 0;
    virtual bool isLandscape() const = 0;
    virtual bool isDeviceConnected() const = 0;
    virtual bool isBooting() const = 0;
    virtual void showCortain() = 0;
    virtual void noNetworkAlert() = 0;
    // A pop-up notification under the alert title.
    virtual void tell(const std::string& text, double seconds) = 0;
    virtual ReadAloud& readAloud() = 0;
    // The look-ups' sites and the translator's language, which a reading language sets.
    virtual LookUps& lookUps() = 0;
    virtual PageTranslator& pageTranslator() = 0;
    virtual HaloSender senderKind(const platform::Button& sender) const = 0;
    virtual platform::Point locationTap() const = 0;
    virtual void setLocationTap(platform::Point point) = 0;
    virtual bool isTypingInLauncherField() const = 0;

    // ---- The panes (1..3) ----
    virtual int currentPane() const = 0;
    // Nothing when the current pane is none of the three.
    virtual std::optional<HaloPaneMenu> currentPaneMenu() const = 0;
    virtual bool isCurrentPaneInReaderOrFeed() const = 0;
    virtual void showSelectedTab(int pane) = 0;
    virtual void browserBack(int pane) = 0;
    virtual void browserForward(int pane) = 0;
    virtual void reload_webView(int pane) = 0;
    virtual void readRSS(int pane) = 0;
    virtual void readerWebsite(int pane, bool thenTranslateOrReadAloud) = 0;
    virtual void emailWebsite(int pane) = 0;
    virtual void twitterWebsite(int pane) = 0;
    virtual void facebookWebsite(int pane) = 0;
    virtual void shareWebsiteWith(int pane) = 0;
    // The pane says it is saving, then saves its page for later reading.
    virtual void saveReadLaterOffline(int pane) = 0;
    virtual void translateWebsite(int pane) = 0;
    virtual void refreshTranslationTargets() = 0;
    // None while the translation service has not said which languages it reaches.
    virtual std::optional<std::set<std::string>> translationTargets() = 0;
    virtual bool tellUnreachableTranslation(const std::string& key) = 0;
    virtual void disablePageReadAloudButton() = 0;
    virtual void readAloudWebPage() = 0;
    virtual void openURLInWindow(const std::string& url) = 0;
    virtual void openLinkInAnotherPane(const std::string& url) = 0;
    virtual void showNewURLBar() = 0;
    virtual void showFindOnPage() = 0;
    virtual void delHistory() = 0;
    virtual void delCookies() = 0;

    // ---- The launcher and the library ----
    virtual void toggleLauncher() = 0;
    virtual void addNewIcon() = 0;
    virtual void showSavedDocuments() = 0;

    // ---- The open document ----
    virtual bool isEditingDocument() const = 0;
    virtual std::string documentText() const = 0;
    virtual void endDocumentTyping() = 0;
    virtual void refreshDocumentCounter() = 0;
    virtual void scribelContextMenuL() = 0;
    virtual void scribelContextMenu() = 0;
    virtual void createNewScribel() = 0;
    virtual void undoTextView() = 0;
    virtual void redoTextView() = 0;
    virtual void emailScribel() = 0;
    virtual void emailPDFScribel() = 0;
    virtual void printScribel() = 0;
    virtual void previewHTMLScribel() = 0;
    virtual void copyScribel() = 0;
    virtual void shareDocumentTextWith() = 0;

    // ---- The sketch ----
    virtual void toggleSkecthEditor() = 0;
    virtual void copySketch() = 0;
    virtual void emailSketch() = 0;
    virtual void loadSketchFromPhotos() = 0;
    virtual void saveSketchInPhotos() = 0;

    // ---- Sharing and look-ups ----
    virtual void emailContextMenu() = 0;
    virtual void emailSelectionMarkup(const std::string& selectionHTML) = 0;
    virtual void sendTellAFriendEmail() = 0;
    virtual void sendFeedbackEmail() = 0;
    virtual void postTellAFriendTwitter() = 0;
    virtual void postTellAFriendFacebook() = 0;
    virtual void twitterContextMenu() = 0;
    virtual void facebookContextMenu() = 0;
    virtual void shareSelectedTextWith() = 0;
    virtual void googleContextMenu() = 0;
    virtual void wikiContextMenu() = 0;
    virtual void dictionaryContextMenu() = 0;
    virtual void yahooContextMenu() = 0;
    virtual void bingContextMenu() = 0;

    // ---- The cloud store ----
    virtual void toCloudStore() = 0;
    virtual void unlinkCloudStore() = 0;
};

class Halo {
public:
    explicit Halo(std::unique_ptr<HaloHost> host);
    ~Halo();
    Halo(const Halo&) = delete;
    Halo& operator=(const Halo&) = delete;

    // Reads "A||<escaped address>||<text>" and "IMG||<address>" parts joined by "::"; a
    // later part wins.
    static HaloWebTags parseWebTags(const std::string& tags);

    // The command keys in the order they are compared.
    const std::vector<HaloCommand>& commands() const { return m_commands; }
    // A choice of the menu, or nothing when it closed without one.
    void didFinish(const std::optional<platform::Dictionary>& item);
    // A dimmed translation language says why; the other dimmed items speak for themselves.
    void didPressDisabledOption(const platform::Dictionary& item);

    // ---- Language keys ----
    // The target language of a key of the translate family ("transDEKey" gives "de").
    static std::optional<std::string> translationLanguageOfKey(const std::string& key);
    // The keys of the translate family whose language the translation service cannot reach;
    // none while its languages are not known.
    std::set<std::string> unreachableTranslationKeys() const;
    // Writes the seven reading settings to the user defaults and tells the user.
    void saveReadingSettings();

    // ---- The about screen ----
    void showAboutScreen();
    bool isAboutLumorandeViewVisible() const { return m_aboutShown; }
    // The about picture while it is up.
    const std::shared_ptr<platform::ImageView>& aboutLumorandeView() const { return m_aboutView; }
    // Takes the about picture off the screen.
    void closeAboutScreen();

    // ---- Triggers: which halo opens from which control ----
    void didPressHaloMenuButton(platform::Button& sender);
    void didPressBrowserToolBar();
    void didPressLumorandeContextTextMenu();
    // The selection menu's "LOOK UP": the text halo (look-ups, reading, mails, sharing of
    // the selection) opens at the touch, the document's while a document is edited.
    void didPressLookUpContextMenu();
    // Where the halo button and the other senders open their halo.
    platform::Point haloCentre() const;

    const std::shared_ptr<HaloMenuViewController>& haloMenuVC() const { return m_menu; }
    void setMenu(std::shared_ptr<HaloMenuViewController> menu) { m_menu = std::move(menu); }
    // Only one halo is up at a time: the triggers do nothing while one is.
    bool isMenuVisible() const { return m_menuVisible; }
    void setMenuVisible(bool visible) { m_menuVisible = visible; }
    // Where the halo that is up came from: the browser's halo button, the search button or
    // another sender of didPressHaloMenuButton; the document's flag is never set. The next
    // trigger and the closing step after a choice clear them.
    bool didPressedBrowsertHaloMenu() const { return m_didPressedBrowsertHaloMenu; }
    bool didPressedScribelHaloMenu() const { return m_didPressedScribelHaloMenu; }
    // The commands the halo's choices run, in the order they are matched.
    const std::vector<HaloCommand>& haloCommandTable() const { return m_commands; }
    bool isContextualSheetVisible() const { return m_contextualSheetVisible; }
    void setContextualSheetVisible(bool visible) { m_contextualSheetVisible = visible; }

    // The web (or document) text the selection commands act on.
    const std::string& selectedWebText() const { return m_selectedWebText; }
    void setSelectedWebText(std::string text) { m_selectedWebText = std::move(text); }
    void clearSelectedWebText() { m_selectedWebText.clear(); }
    // The parts of the selection the text-selection menu last captured, split at each
    // space: two spaces in a row count an empty part, and an empty text counts one.
    int nSelectedWebWords() const { return m_nSelectedWebWords; }
    void setNSelectedWebWords(int parts) { m_nSelectedWebWords = parts; }
    // The page elements under the last hold, as the page described them.
    const std::string& selectedWebTagsString() const { return m_selectedWebTags; }
    void setSelectedWebTagsString(std::string tags) { m_selectedWebTags = std::move(tags); }

    // The last touch-down lay on the document's toolbar: the halo button then opens the
    // document halo.
    bool scribelToolBarTapped() const { return m_documentToolbarTouched; }
    void setScribelToolBarTapped(bool touched) { m_documentToolbarTouched = touched; }

    // Holds a picture fetch a command started until it ends; the fetches end with the halo.
    void keepPictureFetch(std::shared_ptr<BodyDownload> fetch);

private:
    std::vector<HaloCommand> featureCommands();
    std::vector<HaloCommand> languageCommands();
    // Runs `operation` with the current pane; nothing when it is none of the three.
    void forCurrentPane(const std::function<void(int)>& operation);
    void readSelectedWords(HaloCommandContext& context, void (ReadAloud::*read)());
    // Fetches the picture under the hold and hands it to `use` when it has arrived.
    void withHeldPicture(const HaloCommandContext& context, std::function<void(const std::shared_ptr<platform::Image>&)> use);

    std::unique_ptr<HaloHost> m_host;
    std::vector<HaloCommand> m_commands;
    std::shared_ptr<HaloMenuViewController> m_menu;
    bool m_menuVisible { false };
    bool m_contextualSheetVisible { false };
    bool m_didPressedBrowsertHaloMenu { false };
    bool m_didPressedScribelHaloMenu { false };
    std::string m_selectedWebText;
    int m_nSelectedWebWords { 0 };
    std::string m_selectedWebTags;
    bool m_documentToolbarTouched { false };
    bool m_aboutShown { false };
    std::shared_ptr<platform::ImageView> m_aboutView;
    std::vector<std::shared_ptr<BodyDownload>> m_pictureFetches;
};
