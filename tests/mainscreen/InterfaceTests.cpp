#include "StartUpEnvironment.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/ToolBarSlides.h"
#include "speech/ReadAloud.h"
#include "support/MainScreenUnderTest.h"

#include "mainscreen/ControllerOutlets.h"

#include "platform/graphics/Image.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace platform;
using mainscreentest::StartUpEnvironment;

namespace {

struct Screen {
    const char* name;
    DeviceIdiom idiom;
    InterfaceOrientation orientation;
};

const Screen kScreens[] = {
    { "tablet portrait", DeviceIdiom::Tablet, InterfaceOrientation::Portrait },
    { "tablet landscape", DeviceIdiom::Tablet, InterfaceOrientation::LandscapeLeft },
    { "phone portrait", DeviceIdiom::Phone, InterfaceOrientation::Portrait },
    { "phone landscape", DeviceIdiom::Phone, InterfaceOrientation::LandscapeRight },
};

// Outlets one device does not have, and why.
const std::map<std::string, std::pair<DeviceIdiom, const char*>> kAbsent = {
    { "scribelKeyboardToolBar", { DeviceIdiom::Phone, "the key-button bar is the tablet's, shown over its keyboard" } },
    { "hideKeyboardButton", { DeviceIdiom::Tablet, "the keyboard-close button is the phone's" } },
    { "halvesButton", { DeviceIdiom::Phone, "the panes' arrangements are the tablet's" } },
    { "triViewButton", { DeviceIdiom::Phone, "the panes' arrangements are the tablet's" } },
};

bool isInside(const View& view, const View& root)
{
    for (const View* v = &view; v; v = v->superview().get()) {
        if (v == &root)
            return true;
    }
    return false;
}

}

TEST(Interface, EveryOutletIsBuiltInTheMainViewForEachDeviceAndOrientation)
{
    for (const auto& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        StartUpEnvironment env(screen.idiom);
        Device::current().setOrientation(screen.orientation);
        testsupport::MainScreenUnderTest mainScreen;
        auto root = mainScreen.view();
        ASSERT_TRUE(root);
        for (const auto& name : mainscreen::controllerOutletNames()) {
            auto value = mainScreen.outlet(name);
            auto absent = kAbsent.find(name);
            if (absent != kAbsent.end() && absent->second.first == screen.idiom) {
                EXPECT_FALSE(value) << name << " is absent: " << absent->second.second;
                continue;
            }
            ASSERT_TRUE(value) << name << " is not built";
            if (auto view = std::dynamic_pointer_cast<View>(value)) {
                EXPECT_TRUE(isInside(*view, *root)) << name << " is not in the main view";
            }
        }
    }
}

TEST(Interface, TheFirstScreenShowsTheHelpDocumentAbovePaneThreeUnderTheToolBars)
{
    for (const auto& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        StartUpEnvironment env(screen.idiom);
        Device::current().setOrientation(screen.orientation);
        testsupport::MainScreenUnderTest mainScreen;
        auto root = mainScreen.view();
        auto& text = mainScreen.documentEditor().textView();
        auto& panes = mainScreen.webPanes();
        ASSERT_TRUE(text);
        EXPECT_EQ(mainScreen.documentEditor().titleField()->text(), "How to use Tellora");
        EXPECT_NE(text->text().find("Tellora puts a writing desk"), std::string::npos);
        EXPECT_NE(mainScreen.documentEditor().openDocumentIndex(), DocumentEditor::kNoOpenDocumentTag);

        // The document lies on screen, its first lines above pane 3; the tool bars on top.
        Rect textFrame = text->convertRectToView(text->bounds(), root.get());
        Rect paneFrame = panes.pane(3)->views().browserView->convertRectToView(panes.pane(3)->views().browserView->bounds(), root.get());
        Rect barFrame = mainScreen.toolBarSlides().mainToolBar()->frame();
        EXPECT_GE(textFrame.minX(), 0);
        EXPECT_LE(textFrame.maxX(), root->bounds().width());
        EXPECT_GE(textFrame.minY(), barFrame.maxY());
        EXPECT_FALSE(panes.pane(3)->views().browserView->isHidden());
        EXPECT_LE(paneFrame.maxY(), root->bounds().height() + 1);
        // The screens show the text's first lines above pane 3, and pane 3's page below
        // them at a useful height; the phone's upright screen shares out less of each, and
        // its turned one, too short for both, gives the room to the page, over the text.
        const double pageHeight = panes.pane(3)->views().webView->frame().height();
        EXPECT_GE(pageHeight, screen.idiom == DeviceIdiom::Phone ? 120 : 180) << "pane 3's page";
        if (screen.idiom == DeviceIdiom::Tablet || !isLandscape(screen.orientation)) {
            EXPECT_LT(textFrame.minY() + (screen.idiom == DeviceIdiom::Phone ? 80 : 200), paneFrame.minY()) << "the text above pane 3";
            // A tap on the document's text reaches the text view, not the panes' area over it.
            Point inText { textFrame.midX(), textFrame.minY() + 20 };
            EXPECT_EQ(root->hitTest(inText, nullptr), text);
        }
        // Nothing parked off the screen spills onto it: pane 3's empty page paints white
        // down to the folded bars of panes 2 and 1.
        auto picture = ViewRenderer::renderImage(*root, 1, true);
        ASSERT_TRUE(picture);
        Rect folded = panes.pane(2)->views().browserView->convertRectToView(panes.pane(2)->views().browserView->bounds(), root.get());
        EXPECT_GE(folded.minY(), paneFrame.minY() + 44) << "pane 3's bar shows above the folded ones";
        if (folded.minY() > paneFrame.minY() + 60) {
            EXPECT_EQ(picture->bitmap()->pixelAt(4, static_cast<int>(folded.minY()) - 4), (RGBA8 { 255, 255, 255, 255 }));
        }
        EXPECT_FALSE(panes.pane(1)->views().browserView->isHidden() || panes.pane(2)->views().browserView->isHidden());
        // The parked bars wait out of sight.
        for (const auto& parked : { mainScreen.launcher().views().launcherView, mainScreen.readAloud().views().speechToolbar }) {
            Rect frame = parked->frame();
            EXPECT_TRUE(frame.minY() >= root->bounds().height() || frame.maxY() <= 0) << frame.minY();
        }
    }
}

TEST(Interface, EveryConnectedActionIsOneTheControllerHas)
{
    // A definition that names an unknown action or outlet fails to load; a load that
    // succeeds has every control connected.
    StartUpEnvironment env;
    testsupport::MainScreenUnderTest mainScreen;
    std::set<std::string> names;
    for (const auto& name : mainScreen.actionNames()) {
        EXPECT_TRUE(mainScreen.hasAction(name)) << name;
        names.insert(name);
    }
    EXPECT_FALSE(mainScreen.hasAction("noSuchAction"));
    EXPECT_FALSE(mainScreen.acceptsOutlet("noSuchOutlet"));
}
