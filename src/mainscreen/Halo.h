#pragma once

// Halo: the main screen's round menus and what a hold on a page leaves for them. It owns
// the menu, whether a menu or a link and picture sheet is up, the remembered web selection
// and the page elements under the last hold, and the command table a choice is looked up
// in. A choice reaches it 0.3 seconds after the touch: the menu leaves the screen, the
// elements under the hold are read, the action of the first command whose key equals the
// item's title runs, and a closing step follows unless the action declined it. The screen
// gives the commands and the closing step at construction. Main thread only.

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BodyDownload;
class HaloMenuViewController;

namespace platform {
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

class Halo {
public:
    // `closingStep` runs after every choice whose action did not decline it.
    Halo(std::vector<HaloCommand> commands, std::function<void()> closingStep);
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

    const std::shared_ptr<HaloMenuViewController>& menu() const { return m_menu; }
    void setMenu(std::shared_ptr<HaloMenuViewController> menu) { m_menu = std::move(menu); }
    // Only one halo is up at a time: the triggers do nothing while one is.
    bool isMenuVisible() const { return m_menuVisible; }
    void setMenuVisible(bool visible) { m_menuVisible = visible; }
    bool isContextualSheetVisible() const { return m_contextualSheetVisible; }
    void setContextualSheetVisible(bool visible) { m_contextualSheetVisible = visible; }

    // The web (or document) text the selection commands act on.
    const std::string& selectedWebText() const { return m_selectedWebText; }
    void setSelectedWebText(std::string text) { m_selectedWebText = std::move(text); }
    void clearSelectedWebText() { m_selectedWebText.clear(); }
    // The page elements under the last hold, as the page described them.
    const std::string& selectedWebTags() const { return m_selectedWebTags; }
    void setSelectedWebTags(std::string tags) { m_selectedWebTags = std::move(tags); }

    // The last touch-down lay on the document's toolbar: the halo button then opens the
    // document halo.
    bool isDocumentToolbarTouched() const { return m_documentToolbarTouched; }
    void setDocumentToolbarTouched(bool touched) { m_documentToolbarTouched = touched; }

    // The about picture while it is up.
    const std::shared_ptr<platform::ImageView>& aboutView() const { return m_aboutView; }
    void setAboutView(std::shared_ptr<platform::ImageView> view) { m_aboutView = std::move(view); }

    // Holds a picture fetch a command started until it ends; the fetches end with the halo.
    void keepPictureFetch(std::shared_ptr<BodyDownload> fetch);

private:
    std::vector<HaloCommand> m_commands;
    std::function<void()> m_closingStep;
    std::shared_ptr<HaloMenuViewController> m_menu;
    bool m_menuVisible { false };
    bool m_contextualSheetVisible { false };
    std::string m_selectedWebText;
    std::string m_selectedWebTags;
    bool m_documentToolbarTouched { false };
    std::shared_ptr<platform::ImageView> m_aboutView;
    std::vector<std::shared_ptr<BodyDownload>> m_pictureFetches;
};
