#pragma once

// Halo: the main screen's round menus and what a hold on a page leaves for them. It owns
// the menu, whether a menu or a link and picture sheet is up, the remembered web selection
// and the page elements under the last hold, the command table a choice is looked up in
// (the feature commands first, then the language commands), the controls that open a
// halo, the reading settings a language choice saves and the about screen. A choice
// reaches it 0.3 seconds after the touch: the menu leaves the screen, the elements under
// the hold are read, the action of the first command whose key equals the item's title
// runs, and the voice label is refreshed unless the action declined it. What the
// commands do to the rest of the screen goes through the roles of HaloRoles.h. Main
// thread only.
//
// Files: Halo.cpp (dispatch, about screen), HaloCommands.cpp (the feature commands),
// HaloLanguages.cpp (the language commands and the reading settings), HaloTriggers.cpp
// (which halo opens from which control).

#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/HaloRoles.h"
#include "screen/ScreenDevice.h"
#include "screen/ScreenNotices.h"
#include "screen/ScreenPanes.h"

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class BodyDownload;
class ReadAloud;

namespace platform {
class ActionRegistry;
class Button;
class Image;
class ImageView;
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

class Halo final : public HaloMenuViewControllerDelegate {
public:
    // `rolePlayer`, when given, is the object playing the roles: the halo keeps it.
    Halo(const ScreenPanes& panes, const ScreenDevice& device, ScreenNotices& notices, HaloRoles roles,
        std::shared_ptr<void> rolePlayer = nullptr);
    ~Halo() override;
    Halo(const Halo&) = delete;
    Halo& operator=(const Halo&) = delete;

    // Reads "A||<escaped address>||<text>" and "IMG||<address>" parts joined by "::"; a
    // later part wins.
    static HaloWebTags parseWebTags(const std::string& tags);

    // The command keys in the order they are compared.
    const std::vector<HaloCommand>& commands() const { return m_commands; }
    // ---- The menu's delegate: the halo hears its own menu ----
    // A choice of the menu, or nothing when it closed without one.
    void haloMenuDidFinished(const std::optional<platform::Dictionary>& item) override;
    void haloMenuDidViewSubmenu(const platform::Dictionary&) override { }
    // A dimmed translation language says why; the other dimmed items speak for themselves.
    void haloMenuDidPressDisabledOption(const platform::Dictionary& item) override;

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
    // The halo buttons' action, whose sender decides which halo opens, and the document
    // title's touch, which counts as one on the document's tool bar.
    void registerActions(platform::ActionRegistry& registry);
    void didPressHaloMenuButton(platform::Button& sender);
    void didPressBrowserToolBar();
    void didPressLumorandeContextTextMenu();
    // The selection menu's "LOOK UP": the text halo (look-ups, reading, mails, sharing of
    // the selection) opens at the touch, the document's while a document is edited.
    void didPressLookUpContextMenu();
    // Where the halo button and the other senders open their halo.
    platform::Point haloCentre() const;

    const std::shared_ptr<HaloMenuViewController>& haloMenuVC() const { return m_menu; }
    // The halo becomes the menu's delegate.
    void setMenu(std::shared_ptr<HaloMenuViewController> menu);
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

    std::shared_ptr<void> m_rolePlayer;
    const ScreenPanes& m_panes;
    const ScreenDevice& m_device;
    ScreenNotices& m_notices;
    HaloRoles m_roles;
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
    // The menu and the actions hold the halo weakly through this: they reach it no more
    // once it is gone.
    std::shared_ptr<const int> m_lifetime { std::make_shared<const int>(0) };
};
