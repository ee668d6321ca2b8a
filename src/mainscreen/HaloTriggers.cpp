// Which halo opens from which control. Only one halo is up at a time: every trigger does
// nothing while one is, and the dispatch lets the next one open once the choice has been
// handled.

#include "mainscreen/Halo.h"

#include "mainscreen/HaloMenuViewController.h"
#include "speech/ReadAloud.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/ui/ActionRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {

constexpr Point kTabletHaloCentre { 900, 20 };

}

Point Halo::haloCentre() const
{
    if (m_device.isPad())
        return kTabletHaloCentre;
    // In landscape the device's unturned frame has width and height traded; ours is turned.
    auto screen = m_roles.window.mainView();
    Size size = screen ? screen->frame().size : Size {};
    if (m_device.isLandscape())
        return { size.width / 2, size.height / 2 - 160 };
    return { size.width / 2, size.height / 2 };
}

void Halo::registerActions(ActionRegistry& registry)
{
    registry.addForSender<Button>("didPressHaloMenuButton", m_lifetime, [this](Button& sender) { didPressHaloMenuButton(sender); });
    // The document's title lies on its tool bar: a touch on it counts as one on the bar, so
    // the halo button then opens the document's halo, while the title still takes the
    // typing.
    registry.add("documentTitleTouched", m_lifetime, [this] { m_documentToolbarTouched = true; });
}

void Halo::didPressHaloMenuButton(Button& sender)
{
    if (m_menuVisible)
        return;
    m_didPressedScribelHaloMenu = false;
    m_didPressedBrowsertHaloMenu = false;
    auto& avatar = m_roles.features.readAloud().prj();
    if (avatar && !avatar->isAvatarHidden())
        avatar->recenter(true);

    switch (m_roles.controls.senderKind(sender)) {
    case HaloSender::DocumentReadAloud:
        // The read needs the speech service, not the network: the local one answers offline.
        if (!m_roles.features.readAloud().reachesSpeechService()) {
            m_notices.noNetworkAlert();
            return;
        }
        m_roles.controls.disablePageReadAloudButton();
        m_roles.features.readAloud().readAloudScribel();
        return;
    case HaloSender::Search:
        m_menuVisible = true;
        m_didPressedBrowsertHaloMenu = true;
        if (m_menu) {
            if (auto screen = m_roles.window.mainView())
                screen->addSubview(m_menu->view());
        }
        m_roles.controls.setLocationTap(kTabletHaloCentre);
        if (m_menu)
            m_menu->displaySearchMenu(kTabletHaloCentre);
        m_roles.document.endDocumentTyping();
        return;
    case HaloSender::PageReadAloud:
        // The page is already shown (an offline read-later copy too); only the speech
        // service is asked.
        if (!m_roles.features.readAloud().reachesSpeechService()) {
            m_notices.noNetworkAlert();
            return;
        }
        m_roles.controls.disablePageReadAloudButton();
        m_roles.reading.readAloudWebPage();
        m_roles.document.endDocumentTyping();
        return;
    case HaloSender::PaneHalo:
        m_didPressedBrowsertHaloMenu = true;
        m_roles.controls.setLocationTap(haloCentre());
        if (int current = m_panes.currentPane(); current >= 1 && current <= 3)
            didPressBrowserToolBar();
        break;
    case HaloSender::Extensions:
    case HaloSender::Other:
        m_didPressedBrowsertHaloMenu = true;
        m_roles.controls.setLocationTap(haloCentre());
        m_roles.panes.showSelectedTab(1);
        // The extensions button opens no halo; on the desktop it says what it did.
        if (m_roles.controls.senderKind(sender) == HaloSender::Extensions)
            m_notices.tell("Pane 1 is the current pane", 2.0);
        break;
    }
    m_roles.document.endDocumentTyping();
}

void Halo::didPressBrowserToolBar()
{
    if (m_menuVisible || m_roles.window.isBooting() || !m_menu)
        return;
    auto screen = m_roles.window.mainView();
    if (m_documentToolbarTouched) {
        m_menuVisible = true;
        if (screen)
            screen->addSubview(m_menu->view());
        m_menu->displayLumorandeScribelMenu(m_roles.controls.locationTap());
        return;
    }
    if (!m_device.isDeviceConnected()) {
        m_notices.noNetworkAlert();
        return;
    }
    auto current = m_roles.panes.currentPaneMenu();
    if (!current)
        return;
    m_menuVisible = true;
    if (screen)
        screen->addSubview(m_menu->view());
    // Its translation languages are dimmed once the service has said which it reaches.
    m_roles.translation.refreshTranslationTargets();
    m_menu
        ->displayMainMenu_canGoBack_canGoForward_isShareable_isEditingScribel_isTalkable_isReadable_isRSSable_isTranslatable_coords_isSelectedText(
            current->webView, current->canGoBack, current->canGoForward, true, false, current->isReadable, current->isReadable,
            current->isRSSable, current->isTranslatable, m_roles.controls.locationTap(), false);
}

void Halo::didPressLumorandeContextTextMenu()
{
    if (m_menuVisible || m_roles.controls.isTypingInLauncherField() || !m_menu)
        return;
    if (auto screen = m_roles.window.mainView())
        screen->addSubview(m_menu->view());
    if (m_roles.document.isEditingDocument()) {
        m_menu->displayLumorandeContextTextMenu_isEditingScribel(m_roles.controls.locationTap(), true);
        return;
    }
    m_roles.features.readAloud().talkContextMenu();
}
