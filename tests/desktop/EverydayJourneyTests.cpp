// What a person does every day, in the real window with the real mouse and keyboard: type
// in the document, open addresses and searches from the URL bar, go back and forward, keep
// a page in the library and open it again, preview the document's Markdown and hear it read
// aloud with the avatar speaking. Pages come from a loopback origin server.

#include "DesktopJourney.h"

#include "mainscreen/HaloMenuButton.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/ThumbImageView.h"
#include "peers/OriginServer.h"
#include "platform/audio/AudioSink.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "speech/avatar/MVMorphProject.h"

#include <cctype>

using namespace platform;
using journey::centreInWindow;

namespace {

// The keys a person presses for one character on a US keyboard.
std::vector<std::string> keysFor(char ch)
{
    static const std::map<char, std::vector<std::string>> named = {
        { ' ', { "space" } }, { '.', { "period" } }, { '/', { "slash" } }, { '-', { "minus" } }, { ':', { "Shift_L", "colon" } },
        { '#', { "Shift_L", "numbersign" } }, { '*', { "Shift_L", "asterisk" } }, { '\n', { "Return" } },
    };
    if (auto it = named.find(ch); it != named.end())
        return it->second;
    if (std::isupper(static_cast<unsigned char>(ch)))
        return { "Shift_L", std::string(1, char(std::tolower(static_cast<unsigned char>(ch)))) };
    return { std::string(1, ch) };
}

void type(const std::string& text)
{
    for (char ch : text)
        guitest::pressKeys(keysFor(ch));
}

// The visible control under `root` that sends `action` when pressed.
std::shared_ptr<Control> controlSending(const std::shared_ptr<View>& root, const std::string& action)
{
    if (!root || root->isHidden())
        return nullptr;
    if (auto control = std::dynamic_pointer_cast<Control>(root)) {
        auto actions = control->actionsForControlEvent(ControlEventTouchUpInside);
        if (std::find(actions.begin(), actions.end(), action) != actions.end())
            return control;
    }
    for (const auto& child : root->subviews()) {
        if (auto found = controlSending(child, action))
            return found;
    }
    return nullptr;
}

std::string page(const std::string& title, const std::string& body)
{
    return "<html><head><title>" + title + "</title></head><body style='background:#fff'>" + body + "</body></html>";
}

class EverydayJourney : public journey::DesktopJourney {
protected:
    void SetUp() override
    {
        journey::DesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        server = std::make_unique<peers::OriginServer>();
        server->route("/first", peers::Answer::text(page("First page", "<p>The first page.</p><a href='/second'>next</a>"), "text/html"));
        server->route("/second", peers::Answer::text(page("Second page", "<p>The second page.</p>"), "text/html"));
    }

    void clickOn(const View& view)
    {
        guitest::moveMouse(*shown, centreInWindow(view));
        guitest::click();
    }

    // Presses the control that sends `action`, as the person sees it on screen.
    void press(const std::string& action, const std::shared_ptr<View>& within = nullptr)
    {
        std::shared_ptr<Control> control;
        ASSERT_TRUE(waitFor([&] { return bool(control = controlSending(within ? within : controller->view(), action)); }, 10))
            << "a control on screen sends " << action;
        clickOn(*control);
    }

    // Chooses the halo item with this title once the ring has spread.
    void chooseHaloItem(const std::string& title)
    {
        ASSERT_TRUE(waitFor([&] { return controller->shell.isHaloMenuVisible; }, 15)) << "the halo opens";
        std::shared_ptr<HaloMenuButton> item;
        ASSERT_TRUE(waitFor([&] {
            for (const auto& button : controller->halo.haloMenuVC->currentMenuButtons()) {
                const auto& entry = button->menuItem();
                auto found = entry ? entry->find("title") : Dictionary::const_iterator();
                if (entry && found != entry->end() && found->second.isString() && found->second.asString() == title && button->alpha() > 0.9)
                    item = button;
            }
            return item != nullptr;
        })) << "the halo offers " << title;
        clickOn(*item);
    }

    // Types an address or words into the URL bar of the current pane and presses Return.
    void enterInURLBar(const std::string& text)
    {
        PaneState& state = *controller->pane(controller->shell.currentLumorandeViewId);
        clickOn(*state.URLSearchInput);
        ASSERT_TRUE(waitFor([&] { return controller->views.URLToolBarTextField->isFirstResponder(); })) << "the URL bar comes up";
        guitest::pressKeys({ "Control_L", "a" });
        guitest::pressKey("BackSpace");
        type(text);
        ASSERT_TRUE(waitFor([&] { return controller->views.URLToolBarTextField->text() == text; }))
            << "typed: " << controller->views.URLToolBarTextField->text();
        guitest::pressKey("Return");
    }

    bool showsPage(PaneState& state, const std::string& path)
    {
        auto& web = *state.webView;
        return !web.isLoading() && web.request() && web.request()->url().absoluteString() == server->url(path);
    }

    std::unique_ptr<peers::OriginServer> server;
};

}

// The help document is in the editor at the first start; a click puts the caret in it and
// what the person types is kept in the document's file.
TEST_F(EverydayJourney, TheHelpDocumentTakesTypingAndIsSaved)
{
    auto text = controller->editor.scribelContentTextView;
    ASSERT_TRUE(text && !text->text().empty()) << "the help document is open";
    clickOn(*text);
    ASSERT_TRUE(waitFor([&] { return text->isFirstResponder(); })) << "a click puts the caret in the document";
    guitest::pressKeys({ "Control_L", "End" });
    type(" Typed by hand");
    ASSERT_TRUE(waitFor([&] { return text->text().find("Typed by hand") != std::string::npos; })) << text->text().substr(0, 200);

    const std::string title = controller->editor.scribelTitle ? controller->editor.scribelTitle->text() : std::string();
    ASSERT_FALSE(title.empty());
    const std::string file = Folders::documents() + "/" + title + ".txt";
    EXPECT_TRUE(waitFor([&] {
        auto saved = FileManager::readText(file);
        return saved.ok() && saved.value().find("Typed by hand") != std::string::npos;
    })) << "the document is saved to " << file;
}

// An address typed in the URL bar opens in the current pane; words become a search; the
// toolbar's back and forward buttons step through what the pane showed.
TEST_F(EverydayJourney, TheURLBarOpensAddressesAndSearchesAndBackAndForwardStep)
{
    controller->shell.currentLumorandeViewId = 3;
    PaneState& state = *controller->pane(3);
    enterInURLBar(server->url("/first"));
    ASSERT_TRUE(waitFor([&] { return showsPage(state, "/first"); })) << "the address opens in pane 3";
    enterInURLBar(server->url("/second"));
    ASSERT_TRUE(waitFor([&] { return showsPage(state, "/second"); }));

    auto backButton = controller->browser.browserBackButton;
    ASSERT_TRUE(backButton);
    ASSERT_TRUE(waitFor([&] { return !backButton->isHidden() && backButton->isEnabled(); })) << "the back button is offered";
    clickOn(*backButton);
    EXPECT_TRUE(waitFor([&] { return showsPage(state, "/first"); })) << "back shows the first page again";
    auto forwardButton = controller->browser.browserForwardButton;
    ASSERT_TRUE(waitFor([&] { return !forwardButton->isHidden() && forwardButton->isEnabled(); }));
    clickOn(*forwardButton);
    EXPECT_TRUE(waitFor([&] { return showsPage(state, "/second"); })) << "forward shows the second page again";

    enterInURLBar("tellora journeys");
    EXPECT_TRUE(waitFor([&] {
        const std::string& address = state.currentURL;
        return address.find("tellora") != std::string::npos && address.find("journeys") != std::string::npos
            && address.find(server->url("/")) == std::string::npos;
    })) << "words become a search: " << state.currentURL;
}

// The pane's bookmark button keeps the page in the library; its icon shows in the
// launcher's bookmarks and a click on it opens the page again.
TEST_F(EverydayJourney, APageKeptInTheLibraryOpensAgainFromTheLauncher)
{
    controller->shell.currentLumorandeViewId = 3;
    PaneState& state = loadIntoPane(3, server->url("/first"));
    press("addNewIcon3", state.toolBar);

    auto row = controller->launcher.bookmarksScrollView;
    ASSERT_TRUE(row);
    std::shared_ptr<ThumbImageView> icon;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& child : row->subviews()) {
            if (auto thumb = std::dynamic_pointer_cast<ThumbImageView>(child))
                icon = thumb;
        }
        return icon != nullptr;
    })) << "the bookmark has its icon";

    // Away from the page, then back to it through the launcher.
    loadIntoPane(3, server->url("/second"));
    press("toggleLauncher3", state.toolBar);
    ASSERT_TRUE(waitFor([&] { return controller->shell.isLauncherVisible; })) << "the launcher shows";
    auto segments = controller->launcher.launcherControl;
    ASSERT_TRUE(segments);
    const Rect bar = segments->convertRectToView(segments->bounds(), nullptr);
    const double width = bar.width() / double(segments->numberOfSegments());
    guitest::moveMouse(*shown, { bar.minX() + width / 2, bar.midY() }); // the bookmarks come first
    guitest::click();
    ASSERT_TRUE(waitFor([&] { return !row->isHidden() && row->window(); })) << "the bookmarks row shows";
    EXPECT_TRUE(waitFor([&] {
        return shareNotOf(icon->convertRectToView(icon->bounds(), nullptr).insetBy(4, 4), 0xFFFFFFFFu) > 0.05;
    })) << "the icon is drawn";
    clickOn(*icon);
    EXPECT_TRUE(waitFor([&] {
        for (int n = 1; n <= 3; ++n) {
            if (showsPage(*controller->pane(n), "/first"))
                return true;
        }
        return false;
    })) << "the kept page opens again";
}

// The document's halo offers the Markdown preview; pane 3 shows the document as a page.
TEST_F(EverydayJourney, TheDocumentsMarkdownIsPreviewedInPaneThree)
{
    auto text = controller->editor.scribelContentTextView;
    ASSERT_TRUE(text);
    clickOn(*text);
    ASSERT_TRUE(waitFor([&] { return text->isFirstResponder(); }));
    guitest::pressKeys({ "Control_L", "a" });
    type("# Journey heading\n\nSome *words* here.\n");
    ASSERT_TRUE(waitFor([&] { return text->text().find("Journey heading") != std::string::npos; }));

    press("didPressHaloMenuButton", controller->editor.scribelsView);
    chooseHaloItem("htmlPreviewKey");
    auto& web = *controller->pane(3)->webView;
    EXPECT_TRUE(waitFor([&] {
        return !web.isLoading() && web.stringByEvaluatingJavaScriptFromString("document.querySelector('h1') ? document.querySelector('h1').textContent : ''")
            == "Journey heading";
    })) << "pane 3 shows the heading";
    EXPECT_EQ(web.stringByEvaluatingJavaScriptFromString("document.querySelector('em') ? document.querySelector('em').textContent : ''"), "words");
}

// Reading the document aloud: the built-in speech platform speaks it, the sound reaches the
// output and the avatar's face moves while it plays.
TEST_F(EverydayJourney, TheDocumentIsReadAloudWithTheAvatarSpeaking)
{
    auto record = std::make_shared<audio::RecordingSink::Record>();
    audio::setOutputSinkFactory([record] { return std::make_unique<audio::RecordingSink>(record); });
    auto text = controller->editor.scribelContentTextView;
    ASSERT_TRUE(text);
    clickOn(*text);
    ASSERT_TRUE(waitFor([&] { return text->isFirstResponder(); }));
    guitest::pressKeys({ "Control_L", "a" });
    type("Hello there. This document is read aloud by the avatar.");
    ASSERT_TRUE(waitFor([&] { return text->text().find("read aloud") != std::string::npos; }));

    press("didPressHaloMenuButton", controller->editor.scribelsView);
    chooseHaloItem("firstLanguageScribelKey");
    ASSERT_TRUE(waitFor([&] { return controller->speech.speaking; }, 60)) << "the speech starts";

    std::set<const void*> faces;
    EXPECT_TRUE(waitFor([&] {
        auto project = controller->speech.prj;
        if (project && project->avatarView && project->avatarView->image())
            faces.insert(project->avatarView->image().get());
        return faces.size() >= 3 && !record->samples().empty();
    }, 60)) << "the sound plays (" << record->samples().size() << " samples) and the face changes (" << faces.size() << " faces)";
    EXPECT_TRUE(waitFor([&] { return !controller->speech.speaking; }, 60)) << "the reading ends";
}
