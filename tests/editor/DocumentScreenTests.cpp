// The document screen slides in alone, the panes and the main tool bar pushed off to the
// right, and slides out to the left again; a finger does both through the window, and what
// the window shows afterwards is one screen or the other, never parts of both. In the
// full-screen editor a fade lies on the text's lower edge.

#include "EditorFixture.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;
using editortest::Editor;

namespace {

Rect onScreen(const std::shared_ptr<View>& view)
{
    return view->convertRectToView(view->bounds(), nullptr);
}

bool covers(const Rect& area, const Rect& screen)
{
    return area.minX() <= screen.minX() && area.maxX() >= screen.maxX();
}

bool apart(const Rect& area, const Rect& screen)
{
    return area.maxX() <= screen.minX() || area.minX() >= screen.maxX();
}

// The button that sends the action, wherever the interface put it.
std::shared_ptr<Button> buttonSending(const std::shared_ptr<View>& root, const std::string& action)
{
    for (const auto& subview : root->subviews()) {
        if (auto button = std::dynamic_pointer_cast<Button>(subview)) {
            for (const auto& name : button->actionsForControlEvent(ControlEventTouchUpInside)) {
                if (name == action)
                    return button;
            }
        }
        if (auto found = buttonSending(subview, action))
            return found;
    }
    return nullptr;
}

// Taps the control where a finger would, after checking nothing covers it.
void tapThroughTheWindow(const std::shared_ptr<Window>& window, const std::shared_ptr<View>& control)
{
    const Rect place = onScreen(control);
    const Point centre { place.midX(), place.midY() };
    auto hit = window->hitTest(centre, nullptr);
    ASSERT_TRUE(hit && (hit == control || hit->isDescendantOfView(control.get()))) << "something covers the control";
    TouchSynthesizer(window).tap(centre);
}

}

TEST(DocumentScreen, SlidesInAloneAndOutAgainFromItsButtons)
{
    Editor editor;
    const Rect screen(0, 0, 768, 1024);
    auto window = std::make_shared<Window>(screen);
    window->addSubview(editor.screen.view());
    editor.env.time.advance(1);
    auto& document = editor.document().documentScreen();
    ASSERT_TRUE(document);
    auto panes = editor.screen.panesArea();
    auto bar = editor.screen.mainToolBar();
    std::vector<double> durations;
    auto previous = Animation::setObserver([&](const AnimationRecord& record) { durations.push_back(record.duration); });
    auto slid = [&] { return std::find(durations.begin(), durations.end(), 0.3) != durations.end(); };

    auto toDocument = buttonSending(bar, "showScribels");
    ASSERT_TRUE(toDocument) << "the main tool bar has the document screen's button";
    tapThroughTheWindow(window, toDocument);
    EXPECT_TRUE(slid());
    durations.clear();
    editor.env.time.advance(0.3);
    EXPECT_TRUE(editor.document().scribelsVisible());
    EXPECT_TRUE(covers(onScreen(document), screen)) << "the document fills the screen";
    EXPECT_TRUE(apart(onScreen(panes), screen)) << "the panes are off the screen";
    EXPECT_TRUE(apart(onScreen(bar), screen)) << "the main tool bar went with them";
    const Point middle { screen.midX(), screen.midY() };
    auto seen = window->hitTest(middle, nullptr);
    EXPECT_TRUE(seen && seen->isDescendantOfView(document.get())) << "a finger in the middle touches the document";

    auto toPanes = buttonSending(editor.screen.view(), "toggleBrowsersView");
    ASSERT_TRUE(toPanes);
    tapThroughTheWindow(window, toPanes);
    EXPECT_TRUE(slid());
    Animation::setObserver(previous);
    editor.env.time.advance(0.3);
    EXPECT_FALSE(editor.document().scribelsVisible());
    // Back to the screen it came from: the document under the panes, where it lay.
    EXPECT_EQ(onScreen(document).minX(), 0) << "the document went back under the panes";
    EXPECT_TRUE(covers(onScreen(panes), screen));
    EXPECT_TRUE(covers(onScreen(bar), screen));
    EXPECT_FALSE(panes->isHidden());
    EXPECT_FALSE(bar->isHidden());
    seen = window->hitTest(Point { screen.midX(), 22 }, nullptr);
    EXPECT_TRUE(seen && seen->isDescendantOfView(bar.get())) << "the main tool bar is on top again";

    // Opening a document brings its screen back under the panes.
    editor.screen.tapLauncherIcon(static_cast<int>(editor.tag()), "scribel");
    editor.env.time.advance(0.3);
    EXPECT_EQ(onScreen(document).minX(), 0);
    EXPECT_TRUE(covers(onScreen(panes), screen)) << "the panes stay";
}

TEST(DocumentScreen, TheFullScreenEditorFadesTheTextsLowerEdge)
{
    Editor editor;
    auto& fade = editor.document().bottomGradient();
    ASSERT_TRUE(fade);
    EXPECT_TRUE(fade->isHidden());
    auto& text = *editor.document().textView();

    editor.document().didPressFullEditorScreen();
    editor.env.time.advance(0.5);
    ASSERT_FALSE(fade->isHidden());
    EXPECT_DOUBLE_EQ(fade->frame().maxY(), text.frame().maxY());
    EXPECT_DOUBLE_EQ(fade->frame().minX(), text.frame().minX());
    EXPECT_DOUBLE_EQ(fade->frame().width(), text.frame().width());
    EXPECT_FALSE(fade->isUserInteractionEnabled()) << "the text under it stays reachable";

    // The keyboard goes: the document takes the whole height and the fade its new edge.
    ASSERT_TRUE(text.becomeFirstResponder());
    text.resignFirstResponder();
    const double height = editor.screen.availableHeight();
    EXPECT_DOUBLE_EQ(editor.document().documentWindow()->frame().height(), height);
    EXPECT_DOUBLE_EQ(text.frame().height(), height - 44 - 20);
    EXPECT_DOUBLE_EQ(fade->frame().maxY(), text.frame().maxY());

    editor.document().didPressMinimizeEditorScreen();
    editor.env.time.advance(0.5);
    EXPECT_TRUE(fade->isHidden());
}
