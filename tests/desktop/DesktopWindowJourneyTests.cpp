#include "DesktopJourney.h"

#include "mainscreen/HaloMenuButton.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "peers/OriginServer.h"
#include "platform/gtk/ToolTips.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ToolTip.h"

using namespace platform;
using journey::centreInWindow;

namespace {

// Every shown button of the tree that draws a picture and no words of its own.
void collectIconButtons(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<Button>>& out)
{
    if (view->isHidden() || view->alpha() < 0.01)
        return;
    if (auto button = std::dynamic_pointer_cast<Button>(view);
        button && button->currentImage() && button->currentTitle().value_or("").empty())
        out.push_back(button);
    for (const auto& subview : view->subviews())
        collectIconButtons(subview, out);
}

class DesktopWindowJourney : public journey::DesktopJourney { };

}

// The keys people expect of a browser reach the commands of the tool bars even while a
// page has the keyboard: Ctrl+L opens the address bar, Ctrl+N starts a new document.
TEST_F(DesktopWindowJourney, KeyboardShortcutsSendTheToolBarsCommandsFromAPage)
{
    peers::OriginServer server;
    server.route("/page", peers::Answer::text("<html><body><input id=field autofocus></body></html>", "text/html"));
    auto& pane = loadIntoCurrentPane(server.url("/page"));
    auto web = pane.webView;
    guitest::moveMouse(*shown, centreInWindow(*web));
    guitest::click();
    ASSERT_TRUE(waitFor([&] { return web->stringByEvaluatingJavaScriptFromString("String(document.hasFocus())") == "true"; }))
        << "the page has the keyboard";

    guitest::pressKeys({ "Control_L", "l" });
    auto field = controller->views.URLToolBarTextField;
    ASSERT_TRUE(field);
    EXPECT_TRUE(waitFor([&] { return field->isFirstResponder(); })) << "Ctrl+L: the address bar takes the typing";
    guitest::pressKeys({ "h", "i" });
    EXPECT_TRUE(waitFor([&] { return field->text().size() >= 2 && field->text().substr(field->text().size() - 2) == "hi"; }))
        << field->text();

    guitest::pressKeys({ "Control_L", "n" });
    EXPECT_TRUE(waitFor([&] { return controller->editor.scribelTitle && controller->editor.scribelTitle->isFirstResponder(); }))
        << "Ctrl+N: a new document, its title ready for typing";
}

// Every button that shows only a picture says in words what it does, and so does each
// item of the halo; the tooltip is found where the pointer rests on it.
TEST_F(DesktopWindowJourney, IconButtonsAndHaloItemsHaveTooltips)
{
    std::vector<std::shared_ptr<Button>> buttons;
    collectIconButtons(window, buttons);
    std::erase_if(buttons, [&](const auto& button) { return !window->bounds().contains(centreInWindow(*button)); });
    ASSERT_GT(buttons.size(), 10u);
    for (const auto& button : buttons)
        EXPECT_NE(toolTipOf(*button), "") << "a picture-only button at " << centreInWindow(*button).x << "," << centreInWindow(*button).y;

    auto ext = controller->browser.haloExtensionsMenu;
    ASSERT_TRUE(ext);
    auto tip = gtk::toolTipAt(*window, centreInWindow(*ext));
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->text, "Make pane 1 the current pane");

    // The extensions button shows that it made pane 1 the current pane.
    guitest::moveMouse(*shown, centreInWindow(*ext));
    guitest::click();
    EXPECT_TRUE(waitFor([&] {
        for (const auto& shownToast : ToastManager::sharedManager().shownButtons()) {
            if (shownToast->notification()->description() == "Pane 1 is the current pane")
                return true;
        }
        return false;
    }));
    EXPECT_EQ(controller->shell.currentLumorandeViewId, 1);

    RunLoop::main()->post([&] { controller->didPressHaloMenuButton(*controller->browser.haloBrowserMenu); });
    ASSERT_TRUE(waitFor([&] { return controller->shell.isHaloMenuVisible && !controller->halo.haloMenuVC->currentMenuButtons().empty(); }));
    for (const auto& item : controller->halo.haloMenuVC->currentMenuButtons()) {
        if (item->menuItem()) {
            EXPECT_NE(toolTipOf(*item), "") << item->menuItem()->at("title").toString();
        }
    }
}

// The launcher's white names read on any wallpaper: each sits on a dark band of its own.
TEST_F(DesktopWindowJourney, TheLaunchersNamesAreLegibleOnTheWallpaper)
{
    peers::OriginServer server;
    server.route("/page", peers::Answer::text("<html><head><title>Kept</title></head><body>kept</body></html>", "text/html"));
    loadIntoCurrentPane(server.url("/page"));
    auto row = controller->launcher.bookmarksScrollView;
    ASSERT_TRUE(row);
    const std::size_t before = row->subviews().size();
    RunLoop::main()->post([&] { controller->addNewIcon(); });
    ASSERT_TRUE(waitFor([&] { return row->subviews().size() > before; })) << "the page is kept as a bookmark";
    RunLoop::main()->post([&] {
        if (!controller->shell.isLauncherVisible)
            controller->toggleLauncher();
    });
    ASSERT_TRUE(waitFor([&] { return controller->shell.isLauncherVisible; }));

    std::size_t shownNames = 0;
    for (const auto& icon : row->subviews()) {
        for (const auto& part : icon->subviews()) {
            auto name = std::dynamic_pointer_cast<TextField>(part);
            if (!name || icon->isHidden())
                continue;
            ++shownNames;
            EXPECT_TRUE(name->backgroundColor() && name->backgroundColor()->alpha() > 0.3) << name->text() << ": white on the wallpaper";
        }
    }
    EXPECT_GT(shownNames, 0u) << "the kept page shows";
}
