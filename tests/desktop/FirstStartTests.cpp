// The first start in the real window: the application built from its main interface and
// shown by the desktop backend (GTK and WebKit on an X server of the test's own) shows the
// help document in the document window, the tool bars with their pictures and pane 3.
// When it does not, the window's picture is written to the build tree's artifacts folder.

#include "DesktopJourney.h"

#include "support/gui/GuiTestSupport.h"

#include "mainscreen/LumorandeAppDelegate.h"
#include "mainscreen/MainInterface.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;
using platform::gtk::DesktopBackend;

namespace {

constexpr double kWait = 30;

struct Pixel {
    int r, g, b;
    int brightness() const { return (r + g + b) / 3; }
};

Pixel pixelAt(const Image& image, Point point)
{
    const auto& bitmap = *image.bitmap();
    int x = static_cast<int>(point.x * image.scale());
    int y = static_cast<int>(point.y * image.scale());
    std::uint32_t value = 0;
    std::memcpy(&value, bitmap.argb32().data() + (std::size_t(y) * std::size_t(bitmap.width()) + std::size_t(x)) * 4, 4);
    return { int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff) };
}

// How many pixels inside `rect` (window points) differ from its corner's colour by more
// than `threshold`: a picture, a title or text drawn there.
int markedPixels(const Image& image, Rect rect, int threshold = 60)
{
    Pixel corner = pixelAt(image, { rect.minX() + 1, rect.minY() + 1 });
    int marked = 0;
    for (double y = rect.minY() + 1; y < rect.maxY() - 1; y += 1) {
        for (double x = rect.minX() + 1; x < rect.maxX() - 1; x += 1) {
            Pixel p = pixelAt(image, { x, y });
            if (std::abs(p.brightness() - corner.brightness()) > threshold)
                ++marked;
        }
    }
    return marked;
}

Rect inWindow(const std::shared_ptr<View>& view)
{
    return view->convertRectToView(view->bounds(), nullptr);
}

void keepPicture(const Image& picture, const std::string& name)
{
    std::string folder = TELLORA_ARTIFACTS_DIR;
    (void)FileManager::createDirectory(folder, Intermediates::Create);
    if (auto png = picture.pngData(); png.ok())
        (void)FileManager::writeData(folder + "/" + name, png.value());
}

}

TEST(FirstStart, ShowsTheHelpDocumentTheToolBarsWithTheirPicturesAndPaneThree)
{
    REQUIRE_DISPLAY();
    DeviceInfo::setIdiom(DeviceIdiom::Tablet);
    Device::current().reset();
    Screen::main().reset();
    auto backend = std::make_unique<DesktopBackend>();
    auto delegate = mainscreen::loadMainInterface();
    ASSERT_TRUE(delegate.ok()) << delegate.error().localizedDescription();
    auto& application = Application::shared();
    application.launch();
    auto window = application.keyWindow();
    ASSERT_TRUE(window);
    auto& shown = backend->show(window);
    ASSERT_TRUE(delegate.value()->viewController());
    const testsupport::MainScreenUnderTest screen(*delegate.value());
    // The splash screen goes on the turn after the launch; then the screen settles.
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return shown.framesDrawn() > 0 && !journey::isStarting(screen); }, kWait))
        << shown.framesDrawn() << " frames drawn; booting: " << journey::isStarting(screen);
    ASSERT_TRUE(backend->runLoop().runUntil([] { return journey::AnimationClock::settled(); }, kWait)) << "the start's animations end";
    // The window's tiles follow the model a frame later: on a busy machine the last frame drawn
    // may still show the splash screen, so the picture waits for a frame drawn after the settle.
    shown.repaintEverything();
    const auto framesAtSettle = shown.framesDrawn();
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return shown.framesDrawn() > framesAtSettle; }, kWait)) << "a frame after the settle";
    // GTK hands out no snapshot while a frame is being laid out (the avatar still moves as
    // the welcome is read), so the picture is taken on a quiet turn.
    std::shared_ptr<Image> picture;
    ASSERT_TRUE(backend->runLoop().runUntil([&] { return bool(picture = shown.capture()); }, kWait));
    bool ok = true;
    auto check = [&](bool condition, const char* what) {
        EXPECT_TRUE(condition) << what;
        ok = ok && condition;
    };
    for (const auto& fault : journey::LayoutCheck(screen, *window).faults()) {
        ADD_FAILURE() << "at the first start: " << fault;
        ok = false;
    }

    auto named = [&](const std::string& name) { return journey::named(screen, name); };
    auto text = journey::named<TextView>(screen, "scribelContentTextView");
    auto title = journey::named<TextField>(screen, "scribelTitle");
    check(text->text().find("Tellora puts a writing desk") != std::string::npos, "the help document is in the editor");
    check(title->text() == "How to use Tellora", "the help document's title is shown");
    check(markedPixels(*picture, inWindow(text).intersection(Rect(0, 0, 768, 300))) > 500, "the document's text is drawn");
    check(markedPixels(*picture, inWindow(title)) > 100, "the title is drawn");

    // The main tool bar is dark with light pictures on its buttons.
    Rect bar = inWindow(named("mainToolBar"));
    check(pixelAt(*picture, { bar.minX() + 300, bar.minY() + 3 }).brightness() < 90, "the main tool bar is drawn");
    for (const char* name :
        { "browserBackButton", "browserReloadButton", "haloBrowserMenu", "scribelReadAloudButton", "minimizeBrowserView3" }) {
        auto button = journey::named<Button>(screen, name);
        check(button->currentImage() != nullptr, "a tool bar button has its picture");
        check(markedPixels(*picture, inWindow(button)) > 20, "a tool bar button's picture is drawn");
    }

    // Pane 3 lies below the document with its bar; panes 1 and 2 are folded to their bars
    // below it.
    auto pane3 = named("browserView3");
    check(!pane3->isHidden() && inWindow(pane3).minY() > inWindow(text).minY() + 200, "pane 3 is open below the document");
    Rect paneBar = inWindow(named("toolBar3"));
    check(pixelAt(*picture, { paneBar.minX() + 200, paneBar.minY() + 10 }).brightness() > 180, "pane 3's bar is drawn");
    for (int n : { 2, 1 }) {
        Rect folded = inWindow(named("toolBar" + std::to_string(n)));
        check(folded.minY() > paneBar.maxY() && folded.maxY() <= 1024, "a folded pane's bar shows under pane 3");
        check(pixelAt(*picture, { folded.minX() + 200, folded.minY() + 10 }).brightness() > 180, "a folded pane's bar is drawn");
    }

    if (!ok || ::testing::Test::HasFailure())
        keepPicture(*picture, "first-start.png");
}
