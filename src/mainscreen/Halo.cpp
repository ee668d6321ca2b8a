/*
 * Builds and runs the halo's command table, and shows and closes the about screen. The constructor
 * puts the feature commands first, then the language commands, then the two sharing commands, and
 * a choice runs the first command with its key, so an earlier key shadows a later one. When the
 * menu finishes, haloMenuDidFinished takes the menu view away, parses the page elements captured
 * at the last hold, runs the matching command with them and, unless it set skipClosingStep, clears
 * the trigger flags and refreshes the voice label. The menu delegate and the about tap are tied to
 * m_lifetime rather than to the halo itself.
 */
#include "mainscreen/Halo.h"

#include "browser/BodyDownload.h"
#include "mainscreen/HaloMenuViewController.h"
#include "speech/ReadAloud.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <iterator>
#include <utility>

using namespace platform;

// m_rolePlayer is declared first, so it is destroyed after every other member, including m_roles,
// which may refer to it.
Halo::Halo(const ScreenPanes& panes, const ScreenDevice& device, ScreenNotices& notices, HaloRoles roles, std::shared_ptr<void> rolePlayer)
    : m_rolePlayer(std::move(rolePlayer)),
      m_panes(panes),
      m_device(device),
      m_notices(notices),
      m_roles(roles),
      m_commands(featureCommands())
{
    auto languages = languageCommands();
    // Language commands go after the feature commands, so a feature key equal to a language key
    // wins.
    m_commands.insert(m_commands.end(), std::make_move_iterator(languages.begin()), std::make_move_iterator(languages.end()));
    // The share sheet for the page and the social share page for the selection.
    m_commands.push_back({ "sharePageWithKey",
        [this](HaloCommandContext&) { forCurrentPane([this](int n) { m_roles.pageSharing.shareWebsiteWith(n); }); } });
    // These two come last and run only if no earlier command has the same key.
    m_commands.push_back({ "facebookSelectionKey", [this](HaloCommandContext&) { m_roles.textSharing.facebookContextMenu(); } });
}

Halo::~Halo() = default;

void Halo::setMenu(std::shared_ptr<HaloMenuViewController> menu)
{
    m_menu = std::move(menu);
    // Aliasing constructor: the pointer shares ownership of m_lifetime but points at this halo, so
    // a weak copy of it expires with the halo's m_lifetime.
    if (m_menu)
        m_menu->setDelegate(std::shared_ptr<HaloMenuViewControllerDelegate>(m_lifetime, this));
}

HaloWebTags Halo::parseWebTags(const std::string& tags)
{
    HaloWebTags parsed;
    // For "A||page%201||Read::IMG||p.png" the first part gives href "page 1" and text "Read", the
    // second imgSrc "p.png"; an address that fails to unescape is kept as written.
    for (auto& part : text::components(tags, "::")) {
        if (text::contains(part, "A||")) {
            auto pieces = text::components(part, "||");
            if (pieces.size() >= 2) {
                parsed.href = unescape(pieces[1]).value_or(pieces[1]);
                if (text::contains(parsed.href, "newWindow:"))
                    parsed.href = parsed.href.substr(std::min<std::size_t>(10, parsed.href.size()));
                log(format("href = %@", parsed.href));
            }
            // An "A||" part without a third piece clears any text an earlier part set.
            parsed.text = pieces.size() >= 3 ? pieces[2] : std::string();
        }
        if (text::contains(part, "IMG||")) {
            auto pieces = text::components(part, "||");
            parsed.imgSrc = pieces.size() >= 2 ? pieces[1] : std::string();
            log(format("imgSrc = %@", parsed.imgSrc));
        }
    }
    return parsed;
}

void Halo::haloMenuDidFinished(const std::optional<Dictionary>& item)
{
    if (m_menu && m_menu->isViewLoaded())
        m_menu->view()->removeFromSuperview();
    // Both flags drop before the command runs, so the halo counts as closed while it acts.
    m_contextualSheetVisible = false;
    m_menuVisible = false;

    // The captured elements are used once; link text replaces the remembered selection, and empty
    // text leaves it.
    auto tags = parseWebTags(m_selectedWebTags);
    m_selectedWebTags.clear();
    if (!tags.text.empty())
        m_selectedWebText = tags.text;
    // Closed without a choice: only the trigger flags reset, and the voice label is not refreshed.
    if (!item) {
        m_didPressedBrowsertHaloMenu = false;
        m_didPressedScribelHaloMenu = false;
        return;
    }

    HaloCommandContext context;
    // Without a title the key stays empty and matches only a command whose key is empty.
    if (auto title = item->find("title"); title != item->end())
        context.key = title->second.toString();
    context.href = std::move(tags.href);
    context.text = std::move(tags.text);
    context.imgSrc = std::move(tags.imgSrc);
    log(format("Buton pressed: %@", context.key));

    auto command = std::find_if(m_commands.begin(), m_commands.end(), [&](const HaloCommand& entry) { return context.key == entry.key; });
    if (command != m_commands.end())
        command->action(context);
    // A command that sets skipClosingStep keeps the trigger flags and m_menuVisible as it left
    // them.
    if (context.skipClosingStep)
        return;
    m_didPressedBrowsertHaloMenu = false;
    m_didPressedScribelHaloMenu = false;
    // The voice label shows the language, voice and speed a choice may have changed.
    m_roles.features.readAloud().refreshCurrentVoice();
    m_menuVisible = false;
}

void Halo::haloMenuDidPressDisabledOption(const Dictionary& item)
{
    auto title = item.find("title");
    // Titles that are not strings are ignored.
    if (title != item.end() && title->second.isString())
        m_roles.translation.tellUnreachableTranslation(title->second.asString());
}

void Halo::didPressLookUpContextMenu()
{
    // Nothing opens while a halo is up, without a menu, or with no remembered selection.
    if (m_menuVisible || !m_menu || m_selectedWebText.empty())
        return;
    // The document's text has the keyboard while its selection is looked up; another
    // field's keyboard means the selection menu was not the page's.
    const bool document = m_roles.document.isEditingDocument();
    // Outside the document, typing in the launcher field keeps the menu shut.
    if (!document && m_roles.controls.isTypingInLauncherField())
        return;
    m_menuVisible = true;
    if (auto screen = m_roles.window.mainView())
        screen->addSubview(m_menu->view());
    if (document)
        m_menu->displayScribelContextTextMenu_isEditingScribel(m_roles.controls.locationTap(), true);
    else
        m_menu->displayLumorandeContextTextMenu_isEditingScribel(m_roles.controls.locationTap(), false);
}

void Halo::forCurrentPane(const std::function<void(int)>& operation)
{
    int pane = m_panes.currentPane();
    // Only panes 1 to 3 run the operation; 0 or any other number does nothing.
    if (pane >= 1 && pane <= 3)
        operation(pane);
}

void Halo::keepPictureFetch(std::shared_ptr<BodyDownload> fetch)
{
    // Ended fetches are dropped each time one is kept; only non-null fetches are pushed, so
    // isRunning is always called on a real object.
    std::erase_if(m_pictureFetches, [](const std::shared_ptr<BodyDownload>& held) { return !held->isRunning(); });
    if (fetch)
        m_pictureFetches.push_back(std::move(fetch));
}

namespace {

constexpr const char* kAboutText
    = "Tellora: write, browse and listen. We would love to hear from you: send us your feedback from the halo menu.";

}

void Halo::showAboutScreen()
{
    // Off a pad the text comes as an alert with no curtain, and m_aboutShown stays false, so
    // isAboutLumorandeViewVisible never reports it.
    if (!m_device.isPad()) {
        auto alert = AlertView::create("About Tellora", kAboutText, {}, "Close");
        alert->show();
        return;
    }
    m_aboutShown = true;
    auto image = Image::named("aboutTellora.png");
    // Without the picture the view is empty, and its frame size follows whatever it holds.
    auto about = image ? std::make_shared<ImageView>(image) : ImageView::create();
    about->setAlpha(0);
    auto size = about->frame().size;
    // Landscape places it 250 points from the left, portrait 125, both at the top edge.
    about->setFrame(Rect { Point { m_device.isLandscape() ? 250.0 : 125.0, 0 }, size });
    m_aboutView = about;
    if (auto screen = m_roles.window.mainView())
        screen->addSubview(about);
    m_roles.window.showCortain();
    Animation::animate(0.5, [&] { about->setAlpha(1); });
    // A tap on it closes it, as one beside it does; its words are read, and the keyboard
    // comes to it.
    about->setUserInteractionEnabled(true);
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(m_lifetime, [this](GestureRecognizer&) {
        // Raw `this`: the target holds the Halo's lifetime weakly.
        closeAboutScreen();
    });
    about->addGestureRecognizer(tap);
    Accessibility said;
    said.name = "About Tellora";
    said.description = kAboutText;
    said.role = AccessibleRole::Button;
    setAccessibility(*about, std::move(said));
    moveAccessibilityFocus(*about);
}

void Halo::closeAboutScreen()
{
    // std::exchange reads and clears at once, so a second close, or a close after the phone alert,
    // leaves the curtain alone.
    const bool shown = std::exchange(m_aboutShown, false);
    if (m_aboutView)
        m_aboutView->removeFromSuperview();
    m_aboutView = nullptr;
    // Whichever way it closes (Escape, a tap on it or beside it), the curtain goes with it.
    if (shown)
        m_roles.window.hideCortain();
}
