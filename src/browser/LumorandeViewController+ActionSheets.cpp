// The one handler of the main screen's action sheets: the web link and image sheet, the
// document options sheet and the icon delete confirmation. It dispatches by the chosen
// button's title, so a sheet may order its buttons as it likes. Picture commands fetch the
// picture while the user waits, bounded in time and size, and only from web addresses.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "browser/LinkShortening.h"
#include "browser/PageCommandGate.h"
#include "browser/PagePicture.h"
#include "browser/PaneControls.h"
#include "utilities/UIImageResize.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/URLOpener.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <vector>

using namespace platform;

namespace {

constexpr const char* kPlainTextType = "public.utf8-plain-text";
constexpr double kReadLaterDelay = 0.1;
constexpr int kWallpaperSize = 768;

std::vector<std::string> split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

// The link, its text and the image source of the page elements under the long press; the
// last entry of each kind wins. The page sends the link percent-escaped (so that its own
// escapes and no separator get lost on the way), and it is unescaped once here, as the
// halo does.
struct PressedElements {
    std::string link;
    std::string linkText;
    std::string imageSource;
};

PressedElements pressedElements(const std::string& tags)
{
    PressedElements found;
    for (const auto& entry : split(tags, "::")) {
        if (entry.find("A||") != std::string::npos) {
            auto fields = split(entry, "||");
            found.link = fields.size() > 1 ? unescape(fields[1]).value_or(fields[1]) : std::string();
            if (found.link.find("newWindow:") != std::string::npos)
                found.link = found.link.size() > 10 ? found.link.substr(10) : std::string();
            found.linkText = fields.size() > 2 ? fields[2] : std::string();
        }
        if (entry.find("IMG||") != std::string::npos) {
            auto fields = split(entry, "||");
            found.imageSource = fields.size() > 1 ? fields[1] : std::string();
        }
    }
    return found;
}

void copyText(const std::string& text)
{
    Pasteboard::general().setValue(text, kPlainTextType);
}

}

void LumorandeViewController::actionSheet_clickedButtonAtIndex(ActionSheet& sheet, int index)
{
    // Closing the sheet without a choice runs nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= sheet.numberOfButtons()) {
        halo.isContextualSheetVisible = false;
        return;
    }
    const std::string title = sheet.buttonTitleAtIndex(index);

    auto finish = [this] { halo.isContextualSheetVisible = false; };
    // The rows that need the network stop here when it is gone; the sheet flag stays.
    auto offline = [this] {
        if (shell.isDeviceConnected)
            return false;
        noNetworkAlert("");
        return true;
    };

    if (title == "Delete Document") {
        didPressDeleteIconButton2(launcher.currentDeleteConfirmationButton);
        finish();
        return;
    }
    if (sketch().isPaintingMode()) {
        finish();
        return;
    }

    const PressedElements pressed = pressedElements(halo.selectedWebTagsString);
    const int current = shell.currentLumorandeViewId;

    // ---- Web link and image sheet ----
    if (title == "Save Picture in Photos") {
        hideCortain();
        if (offline())
            return;
        if (auto image = browser::fetchPagePicture(pressed.imageSource))
            PhotoLibrary::saveImage(*image);
    } else if (title == "Copy Picture") {
        hideCortain();
        if (offline())
            return;
        if (auto image = browser::fetchPagePicture(pressed.imageSource)) {
            Pasteboard::general().setImage(image);
            copyText(pressed.imageSource);
        }
    } else if (title == "Lumorande Wallpaper") {
        hideCortain();
        std::shared_ptr<Image> background;
        if (auto image = browser::fetchPagePicture(pressed.imageSource)) {
            auto square = UIImageResize::thumbnailImage_transparentBorder_cornerRadius_interpolationQuality(
                *image, kWallpaperSize, 0, 0, InterpolationQuality::High);
            if (square.ok())
                background = square.value();
        }
        if (!background) {
            // The old background stays; the user learns why nothing changed.
            popupToastNotification_desc_displaytime(kTellAlertTitle, "The picture could not be downloaded.", 5.0);
        } else {
            if (launcher.launcherBackground)
                launcher.launcherBackground->setImage(background);
            auto png = background->pngData();
            if (!png.ok()
                || !FileManager::writeData(path::appendingPathComponent(Folders::documents(), "background.png"), png.value()).ok())
                platform::log("The launcher background could not be written.");
        }
    } else if (title == "Open in New Window") {
        hideCortain();
        openURLInNewWindow(pressed.link);
    } else if (title == "Open in Safari") {
        hideCortain();
        if (offline())
            return;
        std::string address = pressed.link;
        if (address.find("RSSitemDetail") != std::string::npos) {
            auto fields = split(address, "::");
            address = fields.size() > 2 ? fields[2] : std::string();
        }
        // The opener hands over web addresses only.
        if (!address.empty())
            URLOpener::openURL(address);
    } else if (title == "Save PDF Document") {
        hideCortain();
        if (offline())
            return;
        if (PaneState* state = pane(current)) {
            browser::setTitle(*state, "Saving current Web Page in your ReadLater Library...");
            if (state->activityInd)
                state->activityInd->startAnimating();
            browser::setNetworkActivity(true);
            browser::setHidden(state->title, true);
            browser::setHidden(state->haloBrowserMenuButton, true);
            afterDelay(*this, kReadLaterDelay, "saveReadLaterOffline", Value(current),
                [current](LumorandeViewController& self) { self.saveReadLaterOffline(current); });
        }
    } else if (title == "Post Link to Twitter") {
        hideCortain();
        if (offline())
            return;
        // A maximized document steps back first, so the share page shows beside it.
        if (editor.isscribelMaximized)
            maximizeMinimizeScribel();
        if (PaneState* state = pane(current); state && !pressed.link.empty()) {
            browser::awaitCompletion(*state, browser::PageCommandKind::ShortenFinished);
            browser::evaluate(*state, scripts.bitlyJS);
            browser::evaluate(*state, browser::shortLinkCall(pressed.link, pressed.linkText));
        }
    } else if (title == "Share Link to Facebook") {
        hideCortain();
        if (offline())
            return;
        // A maximized document steps back first, so the share page shows beside it.
        if (editor.isscribelMaximized)
            maximizeMinimizeScribel();
        facebookPostLink_textLink(pressed.link, pressed.linkText);
    } else if (title == "Send Link by email") {
        emailLinkContextMenu_textLink(pressed.link, pressed.linkText);
    } else if (title == "Copy Link") {
        hideCortain();
        copyText(pressed.link);
    }

    // ---- Document options sheet ----
    else if (title == "Send Scribel by email") {
        hideCortain();
        emailScribel();
    } else if (title == "Web Preview") {
        hideCortain();
        previewHTMLScribel();
    } else if (title == "Susan" || title == "Kate") {
        hideCortain();
        if (!halo.selectedWebText.empty() && editor.scribelContentTextView)
            makeRemoteTTS_lang(editor.scribelContentTextView->text(), std::string(title == "Susan" ? "EnglishUs" : "EnglishGb"));
    } else if (title == "Copy Scribel") {
        hideCortain();
        copyText(editor.scribelContentTextView ? editor.scribelContentTextView->text() : std::string());
    } else if (title == "Toggle Full Screen") {
        hideCortain();
        maximizeMinimizeScribel();
    } else if (title == "Minimize Scribel") {
        hideCortain();
        minimizeScribelToolbar();
    }

    finish();
}
