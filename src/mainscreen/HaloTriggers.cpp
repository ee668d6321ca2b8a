// Which halo opens from which control. Only one halo is up at a time: every trigger does
// nothing while one is, and the dispatch lets the next one open once the choice has been
// handled.

#include "mainscreen/Halo.h"

#include "mainscreen/HaloMenuViewController.h"
#include "speech/ReadAloud.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/ui/View.h"

using namespace platform;

namespace {

constexpr Point kTabletHaloCentre { 900, 20 };

}

Point Halo::haloCentre() const
{
    if (m_host->isPad())
        return kTabletHaloCentre;
    // In landscape the device's unturned frame has width and height traded; ours is turned.
    auto screen = m_host->mainView();
    Size size = screen ? screen->frame().size : Size {};
    if (m_host->isLandscape())
        return { size.width / 2, size.height / 2 - 160 };
    return { size.width / 2, size.height / 2 };
}

void Halo::didPressHaloMenuButton(Button& sender)
{
    if (m_menuVisible)
        return;
    m_didPressedScribelHaloMenu = false;
    m_didPressedBrowsertHaloMenu = false;
    auto& avatar = m_host->readAloud().prj();
    if (avatar && !avatar->isAvatarHidden())
        avatar->recenter(true);

    switch (m_host->senderKind(sender)) {
    case HaloSender::DocumentReadAloud:
        // The read needs the speech service, not the network: the local one answers offline.
        if (!m_host->readAloud().reachesSpeechService()) {
            m_host->noNetworkAlert();
            return;
        }
        m_host->disablePageReadAloudButton();
        m_host->readAloud().readAloudScribel();
        return;
    case HaloSender::Search:
        m_menuVisible = true;
        m_didPressedBrowsertHaloMenu = true;
        if (m_menu) {
            if (auto screen = m_host->mainView())
                screen->addSubview(m_menu->view());
        }
        m_host->setLocationTap(kTabletHaloCentre);
        if (m_menu)
            m_menu->displaySearchMenu(kTabletHaloCentre);
        m_host->endDocumentTyping();
        return;
    case HaloSender::PageReadAloud:
        // The page is already shown (an offline read-later copy too); only the speech
        // service is asked.
        if (!m_host->readAloud().reachesSpeechService()) {
            m_host->noNetworkAlert();
            return;
        }
        m_host->disablePageReadAloudButton();
        m_host->readAloudWebPage();
        m_host->endDocumentTyping();
        return;
    case HaloSender::PaneHalo:
        m_didPressedBrowsertHaloMenu = true;
        m_host->setLocationTap(haloCentre());
        if (int current = m_host->currentPane(); current >= 1 && current <= 3)
            didPressBrowserToolBar();
        break;
    case HaloSender::Extensions:
    case HaloSender::Other:
        m_didPressedBrowsertHaloMenu = true;
        m_host->setLocationTap(haloCentre());
        m_host->showSelectedTab(1);
        // The extensions button opens no halo; on the desktop it says what it did.
        if (m_host->senderKind(sender) == HaloSender::Extensions)
            m_host->tell("Pane 1 is the current pane", 2.0);
        break;
    }
    m_host->endDocumentTyping();
}

void Halo::didPressBrowserToolBar()
{
    if (m_menuVisible || m_host->isBooting() || !m_menu)
        return;
    auto screen = m_host->mainView();
    if (m_documentToolbarTouched) {
        m_menuVisible = true;
        if (screen)
            screen->addSubview(m_menu->view());
        m_menu->displayLumorandeScribelMenu(m_host->locationTap());
        return;
    }
    if (!m_host->isDeviceConnected()) {
        m_host->noNetworkAlert();
        return;
    }
    auto current = m_host->currentPaneMenu();
    if (!current)
        return;
    m_menuVisible = true;
    if (screen)
        screen->addSubview(m_menu->view());
    // Its translation languages are dimmed once the service has said which it reaches.
    m_host->refreshTranslationTargets();
    m_menu
        ->displayMainMenu_canGoBack_canGoForward_isShareable_isEditingScribel_isTalkable_isReadable_isRSSable_isTranslatable_coords_isSelectedText(
            current->webView, current->canGoBack, current->canGoForward, true, false, current->isReadable, current->isReadable,
            current->isRSSable, current->isTranslatable, m_host->locationTap(), false);
}

void Halo::didPressLumorandeContextTextMenu()
{
    if (m_menuVisible || m_host->isTypingInLauncherField() || !m_menu)
        return;
    if (auto screen = m_host->mainView())
        screen->addSubview(m_menu->view());
    if (m_host->isEditingDocument()) {
        m_menu->displayLumorandeContextTextMenu_isEditingScribel(m_host->locationTap(), true);
        return;
    }
    m_host->readAloud().talkContextMenu();
}
