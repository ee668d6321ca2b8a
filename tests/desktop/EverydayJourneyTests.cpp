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
