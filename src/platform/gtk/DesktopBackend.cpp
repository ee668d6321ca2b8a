/*
 * Brings up the GTK desktop backend: initialize opens the display once, adjusting the environment
 * around GTK's start-up, and the constructor installs the WebKit web view factory, clipboard,
 * cookie sync, memory warnings and desktop services. Each shown platform Window gets a desktop
 * window and an activity watcher kept side by side in Impl. The destructor releases these in a set
 * order and puts the previous web view factory back. `currentBackend` lets other code reach the
 * live backend.
 */
#include "platform/gtk/DesktopBackend.h"

#include "platform/foundation/Log.h"
#include "platform/gtk/ClipboardGtk.h"
#include "platform/gtk/CookieSyncWebKit.h"
#include "platform/gtk/DesktopEnvironment.h"
#include "platform/gtk/DesktopServices.h"
#include "platform/gtk/MemoryWarningGtk.h"
#include "platform/gtk/WebViewWebKit.h"
#include "platform/gtk/WindowActivityGtk.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/net/CookieJar.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace platform::gtk {

namespace {

// Set by the constructor; cleared by the destructor only while it still names that backend.
DesktopBackend* currentBackend = nullptr;

}

struct DesktopBackend::Impl {
    WebView::Factory previousFactory;
    std::vector<std::unique_ptr<WindowGtk>> windows;
    std::unique_ptr<ClipboardGtk> clipboard;
    std::unique_ptr<CookieSyncWebKit> cookies;
    std::unique_ptr<DesktopServices> services;
    std::unique_ptr<MemoryWarningGtk> memoryWarnings;
    std::vector<std::unique_ptr<WindowActivityGtk>> activity;
};

bool DesktopBackend::initialize()
{
    // The static is initialised on the first call only; later calls return that first answer,
    // including false.
    static const bool opened = [] {
        applyDesktopSettings();
        // Opening the display looks for the desktop portal on the session bus. Where there
        // is none, an address that fails at once keeps GLib from forking a bus launcher for
        // that look; later lookers find the environment as it was.
        const bool busless = !thisMachine().sessionBus;
        const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // The prior value is kept so the environment can be put back exactly as it was after GTK
        // starts.
        const std::optional<std::string> before = given ? std::optional<std::string>(given) : std::nullopt;
        if (busless)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        // The desktop and a screen reader name the program by these, read as GTK starts.
        g_set_prgname("tellora");
        g_set_application_name("Tellora");
        // False when no display can be opened.
        const bool initialized = gtk_init_check();
        // Puts back the earlier address, or unsets it when there was none, so only GTK's start-up
        // sees the failing address.
        if (busless && before)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", before->c_str(), 1);
        else if (busless)
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (!initialized) {
            log("Desktop: no display could be opened");
            return false;
        }
        return true;
    }();
    return opened;
}

// `m_runLoop` is built before `m_impl` because members are initialised in declaration order.
DesktopBackend::DesktopBackend() : m_runLoop(std::make_unique<RunLoopGLib>()), m_impl(std::make_unique<Impl>())
{
    // The factory replaced here is kept so the destructor can restore it.
    m_impl->previousFactory = WebView::setFactory([](Rect frame) -> std::shared_ptr<WebView> { return WebViewWebKit::create(frame); });
    m_impl->clipboard = std::make_unique<ClipboardGtk>(Pasteboard::general());
    m_impl->cookies = std::make_unique<CookieSyncWebKit>(net::CookieJar::shared());
    m_impl->memoryWarnings = std::make_unique<MemoryWarningGtk>();
    // Dialogs go over the first window shown (the application's); the services are let go
    // before the windows, so the raw pointer stays good.
    Impl* impl = m_impl.get();
    m_impl->services = std::make_unique<DesktopServices>(
        [impl]() -> void* { return impl->windows.empty() ? nullptr : impl->windows.front()->nativeWindow(); });
    currentBackend = this;
}

DesktopBackend::~DesktopBackend()
{
    if (currentBackend == this)
        currentBackend = nullptr;
    // The services go first because their parent lookup reads `windows`; the activity watchers go
    // before the windows they watch; the factory is restored last.
    m_impl->services.reset();
    m_impl->cookies.reset();
    m_impl->clipboard.reset();
    m_impl->activity.clear();
    m_impl->windows.clear();
    WebView::setFactory(std::move(m_impl->previousFactory));
}

DesktopBackend* DesktopBackend::current()
{
    return currentBackend;
}

WindowGtk& DesktopBackend::show(const std::shared_ptr<Window>& window)
{
    for (auto& shown : m_impl->windows) {
        // A window already shown is only brought forward again; no second desktop window is made
        // for it.
        if (shown->window() == window) {
            shown->present();
            return *shown;
        }
    }
    auto shown = std::make_unique<WindowGtk>(window, *m_runLoop);
    // Closing any shown window stops the main run loop.
    shown->setCloseHandler([] { RunLoop::main()->stop(); });
    shown->present();
    // The activity watcher is made from the same native window and kept alongside it.
    m_impl->activity.push_back(std::make_unique<WindowActivityGtk>(shown->nativeWindow()));
    m_impl->windows.push_back(std::move(shown));
    return *m_impl->windows.back();
}

WindowGtk* DesktopBackend::windowFor(const std::shared_ptr<Window>& window) const
{
    for (const auto& shown : m_impl->windows) {
        if (shown->window() == window)
            return shown.get();
    }
    return nullptr;
}

bool DesktopBackend::cookiesSettled() const
{
    // False also when there is no cookie sync.
    return m_impl->cookies && m_impl->cookies->isSettled();
}

void DesktopBackend::run()
{
    m_runLoop->run();
}

}
