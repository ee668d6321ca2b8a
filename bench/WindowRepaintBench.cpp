// What the window costs to keep on screen, on the application's real view tree (the main
// interface launched with the headless web, its web views left to the engine as in the
// window): a whole-window repaint (every tile of every layer, as after a resize), the
// repaint after one label's text changed, and the repaint after one avatar frame (a new
// face picture in the avatar's image view). The ratio
// benchmark reports the one-label repaint over the whole-window repaint ("label_share",
// goal: at most 0.2) and the avatar frame's share ("avatar_share").

#include "BenchSupport.h"

#include "mainscreen/LumorandeAppDelegate.h"
#include "mainscreen/MainInterface.h"
#include "speech/ReadAloud.h"
#include "speech/avatar/MVMorphProject.h"
#include "support/MainScreenUnderTest.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/headless/WebViewWorld.h"
#include "platform/render/WindowPainter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

using namespace platform;

namespace {

// As in the window, the web views are the engine's widgets: the painter leaves holes for them.
bool isWebView(const View& view)
{
    return dynamic_cast<const WebView*>(&view) != nullptr;
}

// The first label on the screen: it and its ancestors shown, inside the window.
std::shared_ptr<Label> shownLabel(View& view, const Window& window)
{
    if (view.isHidden() || view.alpha() < 0.01)
        return nullptr;
    if (auto label = std::dynamic_pointer_cast<Label>(view.sharedAs<View>())) {
        const Rect frame = label->convertRectToView(label->bounds(), nullptr);
        if (frame.width() > 20 && window.bounds().intersects(frame))
            return label;
    }
    for (const auto& subview : view.subviews()) {
        if (auto found = shownLabel(*subview, window))
            return found;
    }
    return nullptr;
}

struct Screen {
    std::shared_ptr<headless::WebViewWorld> web = std::make_shared<headless::WebViewWorld>();
    std::unique_ptr<headless::WebViewWorld::Installation> installation;
    std::shared_ptr<LumorandeAppDelegate> delegate;
    std::shared_ptr<Window> window;
    std::shared_ptr<Label> label;
    std::shared_ptr<ImageView> face;
    std::shared_ptr<Image> faces[2];

    Screen()
    {
        char pattern[] = "/tmp/tellora-bench-XXXXXX";
        Folders::setRoot(::mkdtemp(pattern));
        Folders::setResources(TELLORA_RESOURCES_DIR);
        RunLoop::makeCurrentThreadMain();
        installation = web->install();
        delegate = mainscreen::loadMainInterface().value();
        Application::shared().launch();
        // The splash goes and the first layout settles.
        auto loop = RunLoop::main();
        for (int i = 0; i < 20; ++i)
            loop->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
        window = Application::shared().keyWindow();
        const testsupport::MainScreenUnderTest shownScreen(*delegate);
        label = shownLabel(*window, *window);
        if (auto& project = shownScreen.readAloud().prj()) {
            project->showAvatar();
            face = project->rgbOutImageView;
        }
        for (int i = 0; i < 2; ++i) {
            std::vector<std::uint8_t> pixels(
                std::size_t(MVMorphProject::kOutWidth) * MVMorphProject::kOutHeight * 4, std::uint8_t(80 + 90 * i));
            faces[i] = Image::withBitmap(
                BitmapImage::fromARGB32(MVMorphProject::kOutWidth, MVMorphProject::kOutHeight, PixelFormat {}, std::move(pixels)));
        }
        window->layoutIfNeeded();
    }
};

Screen& screen()
{
    static Screen made;
    return made;
}

double secondsFor(const std::function<void()>& work, int times)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i)
        work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

void BM_WholeWindowRepaint(benchmark::State& state)
{
    auto& s = screen();
    for (auto _ : state) {
        WindowPainter painter;
        benchmark::DoNotOptimize(painter.update(*s.window, 1, isWebView));
    }
}
BENCHMARK(BM_WholeWindowRepaint)->Unit(benchmark::kMillisecond);

// Repaints after each `change` of the screen, counting the tiles painted per change.
template<typename Change>
void repaintAfterEach(benchmark::State& state, Change change)
{
    auto& s = screen();
    WindowPainter painter;
    painter.update(*s.window, 1, isWebView);
    std::uint64_t tiles = 0;
    for (auto _ : state) {
        change();
        const auto before = painter.tilesPainted();
        benchmark::DoNotOptimize(painter.update(*s.window, 1, isWebView));
        tiles += painter.tilesPainted() - before;
    }
    state.counters["tiles"] = benchmark::Counter(double(tiles), benchmark::Counter::kAvgIterations);
}

void BM_RepaintAfterOneLabelChange(benchmark::State& state)
{
    auto& s = screen();
    if (!s.label) {
        state.SkipWithError("no label on the screen");
        return;
    }
    int n = 0;
    repaintAfterEach(state, [&] { s.label->setText("chars: " + std::to_string(++n) + " words: 1 lines: 1"); });
}
BENCHMARK(BM_RepaintAfterOneLabelChange)->Unit(benchmark::kMillisecond);

// A look at the tree that finds nothing changed: what every turn of the loop costs.
void BM_UpdateWithNothingChanged(benchmark::State& state)
{
    auto& s = screen();
    WindowPainter painter;
    painter.update(*s.window, 1, isWebView);
    for (auto _ : state)
        benchmark::DoNotOptimize(painter.update(*s.window, 1, isWebView));
}
BENCHMARK(BM_UpdateWithNothingChanged)->Unit(benchmark::kMillisecond);

void BM_RepaintPerAvatarFrame(benchmark::State& state)
{
    auto& s = screen();
    if (!s.face) {
        state.SkipWithError("no avatar on the screen");
        return;
    }
    int n = 0;
    repaintAfterEach(state, [&] { s.face->setImage(s.faces[++n % 2]); });
}
BENCHMARK(BM_RepaintPerAvatarFrame)->Unit(benchmark::kMillisecond);

// The shares of a whole-window repaint that one label change and one avatar frame cost.
void BM_RepaintShares(benchmark::State& state)
{
    auto& s = screen();
    constexpr int kTimes = 10;
    WindowPainter painter;
    painter.update(*s.window, 1, isWebView);
    int n = 0;
    for (auto _ : state) {
        const double whole = secondsFor(
            [&] {
                WindowPainter fresh;
                fresh.update(*s.window, 1, isWebView);
            },
            kTimes);
        const double label = !s.label ? 0
                                      : secondsFor(
                                          [&] {
                                              s.label->setText("chars: " + std::to_string(++n) + " words: 2 lines: 1");
                                              painter.update(*s.window, 1, isWebView);
                                          },
                                          kTimes);
        const double avatar = s.face ? secondsFor(
                                  [&] {
                                      s.face->setImage(s.faces[++n % 2]);
                                      painter.update(*s.window, 1, isWebView);
                                  },
                                  kTimes)
                                     : 0;
        state.counters["label_share"] = label / whole;
        state.counters["avatar_share"] = avatar / whole;
        state.counters["whole_ms"] = whole * 1000;
    }
}
BENCHMARK(BM_RepaintShares)->Iterations(3)->Unit(benchmark::kMillisecond);

}

void registerNothingMore()
{
}

const std::vector<bench::Goal> kGoals {
    { "BM_RepaintShares/iterations:3", "label_share", bench::GoalKind::Counter, 0.2,
        "one label's repaint: at most 0.2 of a whole-window repaint" },
};

int main(int argc, char** argv)
{
    // The benchmarks above register themselves.
    return bench::run(argc, argv, registerNothingMore, kGoals);
}
