// Halo triggers: which halo opens from which control of the main screen. Only one halo is
// up at a time: every trigger does nothing while isHaloMenuVisible is set, and the
// dispatch clears it once the choice (or the closing) has been handled.

#include "mainscreen/LumorandeViewController.h"

#include "speech/avatar/MVMorphProject.h"

#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {

constexpr Point kTabletHaloCentre { 900, 20 };

}

Point LumorandeViewController::haloCentre()
{
    if (isPad())
        return kTabletHaloCentre;
    // In landscape the device's unturned frame has width and height traded; ours is turned.
    Size size = view()->frame().size;
    if (shell.isOrientationLandscape)
        return { size.width / 2, size.height / 2 - 160 };
    return { size.width / 2, size.height / 2 };
}

void LumorandeViewController::didPressHaloMenuButton(Button& sender)
{
    if (shell.isHaloMenuVisible)
        return;
    if (speech.prj && !speech.prj->isAvatarHidden())
        speech.prj->recenter(true);
    halo.didPressedScribelHaloMenu = false;
    halo.didPressedBrowsertHaloMenu = false;

    auto resignEditor = [this] {
        if (editor.scribelContentTextView)
            editor.scribelContentTextView->resignFirstResponder();
    };
    auto isSender = [&sender](const auto& button) { return button && button.get() == &sender; };
    bool isHaloBrowserButton = isSender(browser.haloBrowserMenu);
    for (int number = 1; number <= 3; ++number)
        isHaloBrowserButton = isHaloBrowserButton || isSender(pane(number)->haloBrowserMenuButton);

    if (isSender(editor.scribelReadAloudButton)) {
        if (!shell.isDeviceConnected) {
            noNetworkAlert();
            return;
        }
        if (browser.readAloudButton)
            browser.readAloudButton->setEnabled(false);
        readAloudScribel();
        return;
    }
    if (isSender(browser.searchButton)) {
        shell.isHaloMenuVisible = true;
        halo.didPressedBrowsertHaloMenu = true;
        if (halo.haloMenuVC)
            view()->addSubview(halo.haloMenuVC->view());
        browser.locationTap = kTabletHaloCentre;
        if (halo.haloMenuVC)
            halo.haloMenuVC->displaySearchMenu(kTabletHaloCentre);
        resignEditor();
        return;
    }
    if (isSender(browser.readAloudButton)) {
        if (!shell.isDeviceConnected) {
            noNetworkAlert();
            return;
        }
        browser.readAloudButton->setEnabled(false);
        readAloudWebPage();
        resignEditor();
        return;
    }
    halo.didPressedBrowsertHaloMenu = true;
    browser.locationTap = haloCentre();
    if (isHaloBrowserButton) {
        int current = shell.currentLumorandeViewId;
        if (current >= 1 && current <= 3)
            didPressBrowserToolBar();
    } else {
        showSelectedTab(1);
        // The extensions button opens no halo; on the desktop it says what it did.
        if (isSender(browser.haloExtensionsMenu))
            popupToastNotification_desc_displaytime(kTellAlertTitle, "Pane 1 is the current pane", 2.0);
    }
    resignEditor();
}

void LumorandeViewController::didPressBrowserToolBar()
{
    if (shell.isHaloMenuVisible || shell.bootingLumorande || !halo.haloMenuVC)
        return;
    if (halo.scribelToolBarTapped) {
        shell.isHaloMenuVisible = true;
        view()->addSubview(halo.haloMenuVC->view());
        halo.haloMenuVC->displayLumorandeScribelMenu(browser.locationTap);
        return;
    }
    if (!shell.isDeviceConnected) {
        noNetworkAlert();
        return;
    }
    auto* current = pane(shell.currentLumorandeViewId);
    if (!current)
        return;
    shell.isHaloMenuVisible = true;
    view()->addSubview(halo.haloMenuVC->view());
    // Its translation languages are dimmed once the service has said which it reaches.
    refreshTranslationTargets();
    // The pane's history decides whether it can go back or forward.
    bool canGoBack = current->historyIdx > 0;
    bool canGoForward = current->historyIdx + 1 < static_cast<int>(current->history.size());
    halo.haloMenuVC
        ->displayMainMenu_canGoBack_canGoForward_isShareable_isEditingScribel_isTalkable_isReadable_isRSSable_isTranslatable_coords_isSelectedText(
            current->webView, canGoBack, canGoForward, true, false, current->isReadable, current->isReadable, current->isRSSable,
            current->isTranslatable, browser.locationTap, false);
}

void LumorandeViewController::didPressLumorandeContextTextMenu()
{
    if (shell.isHaloMenuVisible || launcher.editing || !halo.haloMenuVC)
        return;
    view()->addSubview(halo.haloMenuVC->view());
    if (editor.isEditingScribel) {
        halo.haloMenuVC->displayLumorandeContextTextMenu_isEditingScribel(browser.locationTap, true);
        return;
    }
    talkContextMenu();
}

void LumorandeViewController::didPressScribelContextTextMenu()
{
    talkContextMenu();
}
