/*
 * Gives benchmarks generated prose and a live, shown application to drive. ShownApplication builds
 * the whole application in a temporary home folder, shows its key window through the GTK desktop
 * backend, and waits until it is ready to be typed into. Tests then reach the document through
 * clickIntoDocument and moveMouseTo, which fake X input through XTest, or reach launcher and
 * read-aloud through the screen under test. TextLengthChanges hooks the backend's run loop, so it
 * must end before its ShownApplication does.
 */
#include "WindowBenchSupport.h"

#include "mainscreen/Launcher.h"
#include "mainscreen/MainInterface.h"
#include "speech/ReadAloud.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "support/gui/XTestInput.h"

// After the project's headers: X11's macros would clash with their names.
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

namespace bench {

// The same seed always gives the same text. It is built from whole paragraphs, so it ends with a
// newline and may run past `bytes` by up to one paragraph.
std::string proseDocument(std::size_t bytes, unsigned seed)
{
    static const char* const words[] = { "the", "river", "ran", "past", "old", "mills", "and", "quiet", "gardens", "where", "notes", "were",
        "written", "by", "hand", "a", "long", "evening", "light", "fell", "across", "Caf\xc3\xa9", "pages", "of", "weather" };
    std::string out = "Draft " + std::to_string(seed) + "\n";
    out.reserve(bytes + 256);
    unsigned x = seed * 2654435761u + 1;
    // A linear congruential step; the top 16 bits are used because the low bits of such a
    // generator repeat quickly.
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return x >> 16;
    };
    while (out.size() < bytes) {
        const unsigned sentences = 1 + next() % 6;
        for (unsigned s = 0; s < sentences; ++s) {
            // Each sentence has 6 to 19 words. For example, next() giving 20 makes 6 + 20 % 14 =
            // 12 words.
            const unsigned length = 6 + next() % 14;
            for (unsigned w = 0; w < length; ++w) {
                out += words[next() % 25];
                out += w + 1 == length ? ". " : " ";
            }
        }
        out += "\n";
    }
    return out;
}

ShownApplication::ShownApplication(const std::function<void()>& prepareHome)
{
    char pattern[] = "/tmp/tellora-bench-XXXXXX";
    m_root = ::mkdtemp(pattern);
    ::setenv("TELLORA_HOME", m_root.c_str(), 1);
    platform::Folders::setRoot(m_root);
    platform::Folders::setResources(TELLORA_RESOURCES_DIR);
    platform::RunLoop::makeCurrentThreadMain();
    platform::DeviceInfo::setIdiom(platform::DeviceIdiom::Tablet);
    // Runs after the folders are set but before the backend and interface load, so anything it
    // writes into the home is there when the application first starts.
    if (prepareHome)
        prepareHome();
    backend = std::make_unique<platform::gtk::DesktopBackend>();
    delegate = mainscreen::loadMainInterface().value();
    platform::Application::shared().launch();
    window = platform::Application::shared().keyWindow();
    shown = &backend->show(window);
    screen = std::make_unique<testsupport::MainScreenUnderTest>(*delegate);
    frames = std::make_unique<FrameWatch>(static_cast<GtkWidget*>(shown->nativeWindow()), [this] { return shown->updateSeconds(); });
    // The application counts as ready once no screen is presented over the main one, at least one
    // frame has been drawn and the window has an X11 id. This must hold within the limit of 120
    // passed to waitFor.
    ready = waitFor([&] { return !screen->presentedScreen() && shown->framesDrawn() > 0 && shown->x11Window() != 0; }, 120);
    settle();
}

ShownApplication::~ShownApplication()
{
    // Torn down in reverse order of construction. The frame watch holds the native window and a
    // callback into `shown`, and the screen under test refers to `*delegate`, so each goes before
    // what it uses.
    frames.reset();
    screen.reset();
    delegate.reset();
    window.reset();
    platform::Application::shared().reset();
    backend.reset();
    const std::string remove = "rm -rf '" + m_root + "'";
    [[maybe_unused]] const int removed = std::system(remove.c_str());
}

std::shared_ptr<platform::TextView> ShownApplication::clickIntoDocument()
{
    // Gives null when the application never became ready, when the document view cannot be found,
    // or when the click did not make it first responder.
    auto document = screen && ready ? named<platform::TextView>("scribelContentTextView") : nullptr;
    if (!document)
        return nullptr;
    const platform::Rect frame = document->convertRectToView(document->bounds(), nullptr);
    guitest::moveMouse(*shown, { frame.midX(), frame.midY() });
    guitest::click();
    if (!waitFor([&] { return document->isFirstResponder(); }, 10))
        return nullptr;
    settle();
    return document;
}

void ShownApplication::moveMouseTo(platform::Point point)
{
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const int scale = gtk_widget_get_scale_factor(static_cast<GtkWidget*>(shown->nativeWindow()));
    const platform::Point origin = shown->contentOrigin();
    const double fit = shown->contentScale();
    int rootX = 0, rootY = 0;
    ::Window child;
    // Content point to device pixels inside the application's X window, then to root coordinates.
    // With origin (20, 30), fit 0.5, scale 2 and point (100, 40), that gives (140, 100) in the
    // window.
    XTranslateCoordinates(display, shown->x11Window(), DefaultRootWindow(display), int((origin.x + point.x * fit) * scale),
        int((origin.y + point.y * fit) * scale), &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
}

void ShownApplication::showLauncher()
{
    screen->launcher().showLauncher();
}

void ShownApplication::hideLauncher(bool animated)
{
    screen->launcher().hideLauncher(animated);
}

void ShownApplication::showAvatar()
{
    screen->readAloud().showAvatar();
}

void ShownApplication::readAloud(int pane)
{
    screen->readAloud().readAloud(pane);
}

bool ShownApplication::isSpeaking()
{
    return screen->readAloud().isSpeaking();
}

TextLengthChanges::TextLengthChanges(ShownApplication& app, std::shared_ptr<platform::TextView> view)
    : m_app(app),
      m_view(std::move(view)),
      m_length(m_view->text().size())
{
    // Counts the run-loop turns that end with a text length different from the last one seen, so
    // edits that cancel out within one turn are not counted.
    m_observer = m_app.backend->runLoop().addTurnObserver([this] {
        if (m_view->text().size() != m_length) {
            m_length = m_view->text().size();
            ++m_count;
        }
    });
}

TextLengthChanges::~TextLengthChanges()
{
    m_app.backend->runLoop().removeTurnObserver(m_observer);
}

}
