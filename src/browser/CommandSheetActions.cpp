// The commands of the main screen's sheets, one row each (CommandSheet.h).

#include "browser/CommandSheet.h"

#include "browser/BodyDownload.h"
#include "browser/InPageScripts.h"
#include "browser/LinkShortening.h"
#include "browser/PagePicture.h"
#include "browser/PaneControls.h"
#include "browser/PaneState.h"
#include "utilities/UIImageResize.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/URLOpener.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <iterator>

using namespace platform;

namespace {

// The pasteboard type under which copied links and document text are stored as UTF-8 plain text.
constexpr const char* kSheetPlainTextType = "public.utf8-plain-text";
// The size handed to the thumbnail resize for the launcher background; the border and the corner
// radius passed beside it are 0.
constexpr int kWallpaperSize = 768;
constexpr double kPictureNoticeTime = 5.0;

void copySheetText(const std::string& text)
{
    Pasteboard::general().setValue(text, kSheetPlainTextType);
}

void openInSystemBrowser(const SheetPressedElements& pressed)
{
    std::string address = pressed.href;
    if (text::contains(address, "RSSitemDetail")) {
        auto fields = text::components(address, "::");
        address = fields.size() > 2 ? fields[2] : std::string();
    }
    // The opener hands over web addresses only.
    if (!address.empty())
        URLOpener::openURL(address);
}

}

// One row of run's command table. run is a plain function pointer, so every entry's lambda must
// capture nothing, and the table can be constexpr.
struct CommandSheetActions::Action {
    SheetCommand command;
    bool hidesCurtain;
    bool needsNetwork;
    void (*run)(CommandSheetActions&, const SheetPressedElements&);
};

// m_rolePlayer is declared first, so it is set first and destroyed last, and it keeps the object
// behind the roles alive while the other members use it.
CommandSheetActions::CommandSheetActions(ScreenPanes& panes, const ScreenDevice& device, ScreenNotices& notices,
    const CommandSheetRoles& roles, std::shared_ptr<void> rolePlayer)
    : m_rolePlayer(std::move(rolePlayer)),
      m_panes(panes),
      m_device(device),
      m_notices(notices),
      m_roles(roles)
{
}

CommandSheetActions::~CommandSheetActions() = default;

// The handler holds only a weak pointer, so a sheet never keeps the feature alive. A choice made
// after the feature is gone runs nothing, not even sheetClosed. If the feature is not owned by a
// shared_ptr, the lock fails every time.
CommandSheet::Handler CommandSheetActions::handler()
{
    std::weak_ptr<CommandSheetActions> actions = weak_from_this();
    return [actions](const CommandSheet& sheet, int index) {
        if (auto self = actions.lock())
            self->run(sheet, index);
    };
}

void CommandSheetActions::withPicture(const SheetPressedElements& pressed, PictureUse use)
{
    // Finished fetches are dropped before a new one is added, so the list holds only running
    // fetches.
    std::erase_if(m_pictureFetches, [](const std::shared_ptr<BodyDownload>& held) { return !held->isRunning(); });
    // The fetch ends with this feature, so the picture never reaches one that is gone.
    auto fetch
        = browser::fetchPagePicture(pressed.imgSrc, [this, pressed, use](std::shared_ptr<Image> image) { use(*this, pressed, image); });
    // Only a fetch that started is held.
    if (fetch)
        m_pictureFetches.push_back(std::move(fetch));
}

void CommandSheetActions::setWallpaper(const std::shared_ptr<Image>& picture)
{
    std::shared_ptr<Image> background;
    // A missing picture and a failed resize both leave background empty, and both lead to the
    // notice.
    if (picture) {
        auto square = UIImageResize::thumbnailImage_transparentBorder_cornerRadius_interpolationQuality(
            *picture, kWallpaperSize, 0, 0, InterpolationQuality::High);
        if (square.ok())
            background = square.value();
    }
    if (!background) {
        // The old background stays; the user learns why nothing changed.
        m_notices.tell(browser::kPictureNotDownloadedNotice, 5.0);
        return;
    }
    // The new background shows before it is saved. A failed PNG encoding or write to the documents
    // folder is only logged, and the shown background stays.
    m_roles.launcher.setLauncherBackground(background);
    auto png = background->pngData();
    if (!png.ok() || !FileManager::writeData(path::appendingPathComponent(Folders::documents(), "background.png"), png.value()).ok())
        platform::log("The launcher background could not be written.");
}

void CommandSheetActions::saveCurrentPageAsPDF()
{
    // Acts on the current pane; with no state for it, nothing changes.
    const int current = m_panes.currentPane();
    PaneState* state = m_panes.pane(current);
    if (!state)
        return;
    // The pane shows a saving title, its spinner and the network indicator, and hides its title
    // view and menu button, before the offline save is asked for.
    browser::setTitle(*state, "Saving current Web Page in your ReadLater Library...");
    if (state->views().activityInd)
        state->views().activityInd->startAnimating();
    browser::setNetworkActivity(true);
    browser::setHidden(state->views().title, true);
    browser::setHidden(state->views().haloBrowserMenuButton, true);
    m_roles.panes.saveReadLaterOfflineSoon(current);
}

// A maximized document steps back first, so that a share page shows beside it.
void CommandSheetActions::leaveMaximizedDocument()
{
    // maximizeMinimizeScribel toggles, so it is called only when the document is maximized.
    if (m_roles.document.isDocumentMaximized())
        m_roles.document.maximizeMinimizeScribel();
}

void CommandSheetActions::postLinkToMicroblog(const SheetPressedElements& pressed)
{
    leaveMaximizedDocument();
    const int current = m_panes.currentPane();
    // Needs both a pane and a link. The pane is marked as awaiting the short link first, then the
    // shortening script is queued ahead of the call that uses it.
    if (PaneState* state = m_panes.pane(current); state && !pressed.href.empty()) {
        m_roles.panes.awaitShortenedLink(current);
        browser::evaluateLater(*state, m_roles.panes.inPageScripts().bitlyJS());
        browser::evaluateLater(*state, browser::shortLinkCall(pressed.href, pressed.text));
    }
}

void CommandSheetActions::readDocument(const char* language)
{
    // The document is read whatever was selected on a page before; an empty one is
    // answered with the read's own notice that there is no text.
    if (m_roles.document.hasDocumentTextView())
        m_roles.documentOutput.makeRemoteTTS_lang(m_roles.document.documentText(), language);
}

// Clicks from the screen's sheets arrive here. DeleteDocument is handled outside the table. Every
// other command is looked up in the table, checked against sketch painting and the network, and
// then run with the elements the press found.
void CommandSheetActions::run(const CommandSheet& sheet, int index)
{
    using Actions = CommandSheetActions;
    using Pressed = SheetPressedElements;
    // clang-format off
    static constexpr Action kSheetActions[] {
        // The web link and picture sheet.
        { SheetCommand::SavePicture, true, true, [](Actions& a, const Pressed& pressed) {
            a.withPicture(pressed, [](Actions& self, const Pressed&, const std::shared_ptr<Image>& image) {
                // The notice callback holds self by reference; the weak pointer passed beside it
                // is what saveFetchedPicture is given to tell whether self still lives.
                browser::saveFetchedPicture(image, self.weak_from_this(), [&self](const std::string& notice) {
                    // Told only while the actions live (the guard).
                    self.m_notices.tell(notice, kPictureNoticeTime);
                });
            });
        } },
        { SheetCommand::CopyPicture, true, true, [](Actions& a, const Pressed& pressed) {
            a.withPicture(pressed, [](Actions& self, const Pressed& held, const std::shared_ptr<Image>& image) {
                // copyFetchedPicture returns the notice text, and that text is told whatever the
                // copy did.
                self.m_notices.tell(browser::copyFetchedPicture(image, held.imgSrc), kPictureNoticeTime);
            });
        } },
        { SheetCommand::LauncherWallpaper, true, false, [](Actions& a, const Pressed& pressed) {
            a.withPicture(pressed, [](Actions& self, const Pressed&, const std::shared_ptr<Image>& image) { self.setWallpaper(image); });
        } },
        { SheetCommand::OpenInNewWindow, true, false, [](Actions& a, const Pressed& pressed) { a.m_roles.links.openURLInNewWindow(pressed.href); } },
        { SheetCommand::OpenInSystemBrowser, true, true, [](Actions&, const Pressed& pressed) { openInSystemBrowser(pressed); } },
        { SheetCommand::SavePDF, true, true, [](Actions& a, const Pressed&) { a.saveCurrentPageAsPDF(); } },
        { SheetCommand::PostLinkToMicroblog, true, true, [](Actions& a, const Pressed& pressed) { a.postLinkToMicroblog(pressed); } },
        { SheetCommand::ShareLinkToSocialNetwork, true, true, [](Actions& a, const Pressed& pressed) {
            // Steps back from a maximized document before the share page opens.
            a.leaveMaximizedDocument();
            a.m_roles.links.facebookPostLink_textLink(pressed.href, pressed.text);
        } },
        { SheetCommand::MailLink, false, false, [](Actions& a, const Pressed& pressed) { a.m_roles.links.emailLinkContextMenu_textLink(pressed.href, pressed.text); } },
        { SheetCommand::CopyLink, true, false, [](Actions&, const Pressed& pressed) { copySheetText(pressed.href); } },
        // The document options sheet.
        { SheetCommand::MailDocument, true, false, [](Actions& a, const Pressed&) { a.m_roles.documentOutput.emailScribel(); } },
        { SheetCommand::WebPreview, true, false, [](Actions& a, const Pressed&) { a.m_roles.documentOutput.previewHTMLScribel(); } },
        { SheetCommand::ReadDocumentInAmericanEnglish, true, false, [](Actions& a, const Pressed&) { a.readDocument("EnglishUs"); } },
        { SheetCommand::ReadDocumentInBritishEnglish, true, false, [](Actions& a, const Pressed&) { a.readDocument("EnglishGb"); } },
        { SheetCommand::CopyDocument, true, false, [](Actions& a, const Pressed&) { copySheetText(a.m_roles.document.documentText()); } },
        { SheetCommand::ToggleFullScreen, true, false, [](Actions& a, const Pressed&) { a.m_roles.document.maximizeMinimizeScribel(); } },
        { SheetCommand::MinimizeDocument, true, false, [](Actions& a, const Pressed&) { a.m_roles.document.minimizeScribelToolbar(); } },
    };
    // clang-format on

    // Closing the sheet without a choice runs nothing.
    const auto command = sheet.commandAt(index);
    // DeleteDocument has no table entry, so it runs even while a sketch is painted and without a
    // network check. KeepLauncherIcon has no entry either, so it only clears the sheet flag.
    if (command == SheetCommand::DeleteDocument)
        m_roles.launcher.deletePendingDocument();
    // An empty command compares unequal to every entry, so a closing without a choice finds no
    // action.
    const auto* action
        = std::find_if(std::begin(kSheetActions), std::end(kSheetActions), [&](const Action& entry) { return entry.command == command; });
    // While a sketch is being painted, no table command runs, but sheetClosed below still does.
    if (action != std::end(kSheetActions) && !m_roles.press.isPaintingSketch()) {
        // The curtain is hidden before the network check, so a command refused for lack of network
        // still hides it.
        if (action->hidesCurtain)
            m_roles.window.hideCortain();
        // The rows that need the network stop here when it is gone; the sheet flag stays.
        if (action->needsNetwork && !m_device.isDeviceConnected()) {
            // A SavePicture offline, for example, hides the curtain, shows the alert and fetches
            // nothing.
            m_notices.noNetworkAlert();
            return;
        }
        // The pressed elements are read when the choice is made; withPicture copies them into its
        // callback for when the picture arrives.
        action->run(*this, m_roles.press.pressedElements());
    }
    // Reached on every path except the no-network return.
    m_roles.press.sheetClosed();
}
