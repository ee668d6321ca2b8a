// The one handler of the main screen's action sheets: the web link and image sheet, the
// document options sheet and the icon delete confirmation. Each button carries its command
// (CommandSheet), and each command has one row below: whether it first hides the curtain,
// whether it needs the network, and what it does. Picture commands act once the picture
// has arrived, bounded in time and size and only from web addresses; a screen that is gone
// by then does nothing.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "browser/BodyDownload.h"
#include "browser/CommandSheet.h"
#include "browser/LinkShortening.h"
#include "browser/PageCommandGate.h"
#include "browser/PagePicture.h"
#include "browser/PaneControls.h"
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
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <algorithm>
#include <iterator>

using namespace platform;

namespace {

using Controller = LumorandeViewController;

constexpr const char* kPlainTextType = "public.utf8-plain-text";
constexpr double kReadLaterDelay = 0.1;
constexpr int kWallpaperSize = 768;

void copyText(const std::string& text)
{
    Pasteboard::general().setValue(text, kPlainTextType);
}

// Fetches the picture under the hold and hands it to `use` on a screen that is still
// there; the halo holds the fetch.
void withPicture(Controller& c, const HaloWebTags& pressed, void (*use)(Controller&, const HaloWebTags&, const std::shared_ptr<Image>&))
{
    std::weak_ptr<Controller> screen = c.sharedAs<Controller>();
    auto fetch = browser::fetchPagePicture(pressed.imgSrc, [screen, pressed, use](std::shared_ptr<Image> image) {
        if (auto self = screen.lock())
            use(*self, pressed, image);
    });
    c.halo().keepPictureFetch(std::move(fetch));
}

void setWallpaper(Controller& c, const HaloWebTags&, const std::shared_ptr<Image>& image)
{
    std::shared_ptr<Image> background;
    if (image) {
        auto square = UIImageResize::thumbnailImage_transparentBorder_cornerRadius_interpolationQuality(
            *image, kWallpaperSize, 0, 0, InterpolationQuality::High);
        if (square.ok())
            background = square.value();
    }
    if (!background) {
        // The old background stays; the user learns why nothing changed.
        c.popupToastNotification_desc_displaytime(Controller::kTellAlertTitle, "The picture could not be downloaded.", 5.0);
        return;
    }
    if (c.launcher().views().launcherBackground)
        c.launcher().views().launcherBackground->setImage(background);
    auto png = background->pngData();
    if (!png.ok() || !FileManager::writeData(path::appendingPathComponent(Folders::documents(), "background.png"), png.value()).ok())
        platform::log("The launcher background could not be written.");
}

void openInSystemBrowser(Controller&, const HaloWebTags& pressed)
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

void saveCurrentPageAsPDF(Controller& c, const HaloWebTags&)
{
    const int current = c.shell.currentLumorandeViewId;
    PaneState* state = c.pane(current);
    if (!state)
        return;
    browser::setTitle(*state, "Saving current Web Page in your ReadLater Library...");
    if (state->activityInd)
        state->activityInd->startAnimating();
    browser::setNetworkActivity(true);
    browser::setHidden(state->title, true);
    browser::setHidden(state->haloBrowserMenuButton, true);
    afterDelay(
        c, kReadLaterDelay, "saveReadLaterOffline", Value(current), [current](Controller& self) { self.saveReadLaterOffline(current); });
}

// A maximized document steps back first, so that a share page shows beside it.
void leaveMaximizedDocument(Controller& c)
{
    if (c.documentEditor().isMaximized())
        c.maximizeMinimizeScribel();
}

void postLinkToMicroblog(Controller& c, const HaloWebTags& pressed)
{
    leaveMaximizedDocument(c);
    if (PaneState* state = c.pane(c.shell.currentLumorandeViewId); state && !pressed.href.empty()) {
        browser::awaitCompletion(*state, browser::PageCommandKind::ShortenFinished);
        browser::evaluate(*state, c.inPageScripts().bitlyJS());
        browser::evaluate(*state, browser::shortLinkCall(pressed.href, pressed.text));
    }
}

std::string documentText(Controller& c)
{
    return c.documentEditor().text();
}

void readDocument(Controller& c, const char* language)
{
    if (!c.halo().selectedWebText().empty() && c.documentEditor().textView())
        c.makeRemoteTTS_lang(documentText(c), std::string(language));
}

struct SheetAction {
    SheetCommand command;
    bool hidesCurtain;
    bool needsNetwork;
    void (*run)(Controller&, const HaloWebTags&);
};

// clang-format off
constexpr SheetAction kSheetActions[] {
    // The web link and picture sheet.
    { SheetCommand::SavePicture, true, true, [](Controller& c, const HaloWebTags& pressed) {
        withPicture(c, pressed, [](Controller&, const HaloWebTags&, const std::shared_ptr<Image>& image) {
            if (image)
                PhotoLibrary::saveImage(*image);
        });
    } },
    { SheetCommand::CopyPicture, true, true, [](Controller& c, const HaloWebTags& pressed) {
        withPicture(c, pressed, [](Controller&, const HaloWebTags& held, const std::shared_ptr<Image>& image) {
            if (image)
                browser::copyPagePicture(image, held.imgSrc);
        });
    } },
    { SheetCommand::LauncherWallpaper, true, false, [](Controller& c, const HaloWebTags& pressed) { withPicture(c, pressed, setWallpaper); } },
    { SheetCommand::OpenInNewWindow, true, false, [](Controller& c, const HaloWebTags& pressed) { c.openURLInNewWindow(pressed.href); } },
    { SheetCommand::OpenInSystemBrowser, true, true, openInSystemBrowser },
    { SheetCommand::SavePDF, true, true, saveCurrentPageAsPDF },
    { SheetCommand::PostLinkToMicroblog, true, true, postLinkToMicroblog },
    { SheetCommand::ShareLinkToSocialNetwork, true, true, [](Controller& c, const HaloWebTags& pressed) {
        leaveMaximizedDocument(c);
        c.facebookPostLink_textLink(pressed.href, pressed.text);
    } },
    { SheetCommand::MailLink, false, false, [](Controller& c, const HaloWebTags& pressed) { c.emailLinkContextMenu_textLink(pressed.href, pressed.text); } },
    { SheetCommand::CopyLink, true, false, [](Controller&, const HaloWebTags& pressed) { copyText(pressed.href); } },
    // The document options sheet.
    { SheetCommand::MailDocument, true, false, [](Controller& c, const HaloWebTags&) { c.emailScribel(); } },
    { SheetCommand::WebPreview, true, false, [](Controller& c, const HaloWebTags&) { c.previewHTMLScribel(); } },
    { SheetCommand::ReadDocumentInAmericanEnglish, true, false, [](Controller& c, const HaloWebTags&) { readDocument(c, "EnglishUs"); } },
    { SheetCommand::ReadDocumentInBritishEnglish, true, false, [](Controller& c, const HaloWebTags&) { readDocument(c, "EnglishGb"); } },
    { SheetCommand::CopyDocument, true, false, [](Controller& c, const HaloWebTags&) { copyText(documentText(c)); } },
    { SheetCommand::ToggleFullScreen, true, false, [](Controller& c, const HaloWebTags&) { c.maximizeMinimizeScribel(); } },
    { SheetCommand::MinimizeDocument, true, false, [](Controller& c, const HaloWebTags&) { c.minimizeScribelToolbar(); } },
};
// clang-format on

}

CommandSheet::Handler LumorandeViewController::sheetCommandHandler()
{
    std::weak_ptr<LumorandeViewController> screen = sharedAs<LumorandeViewController>();
    return [screen](const CommandSheet& sheet, int index) {
        if (auto self = screen.lock())
            self->actionSheet_clickedButtonAtIndex(sheet, index);
    };
}

void LumorandeViewController::actionSheet_clickedButtonAtIndex(const CommandSheet& sheet, int index)
{
    // Closing the sheet without a choice runs nothing.
    const auto command = sheet.commandAt(index);
    if (command == SheetCommand::DeleteDocument)
        didPressDeleteIconButton2(launcher().pendingDeleteButton());
    const auto* action = std::find_if(
        std::begin(kSheetActions), std::end(kSheetActions), [&](const SheetAction& entry) { return entry.command == command; });
    if (action != std::end(kSheetActions) && !sketch().isPaintingMode()) {
        if (action->hidesCurtain)
            hideCortain();
        // The rows that need the network stop here when it is gone; the sheet flag stays.
        if (action->needsNetwork && !networkMonitor().isConnected()) {
            noNetworkAlert("");
            return;
        }
        action->run(*this, Halo::parseWebTags(halo().selectedWebTags()));
    }
    halo().setContextualSheetVisible(false);
}
