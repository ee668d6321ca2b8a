#include "platform/gtk/DesktopBackend.h"

#include "platform/foundation/Log.h"
#include "platform/gtk/WebViewWebKit.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <gtk/gtk.h>

#include <vector>

namespace platform::gtk {

namespace {

DesktopBackend* currentBackend = nullptr;

}

struct DesktopBackend::Impl {
    WebView::Factory previousFactory;
    std::vector<std::unique_ptr<WindowGtk>> windows;
};

bool DesktopBackend::initialize()
{
    static const bool opened = [] {
        if (!gtk_init_check()) {
            log("Desktop: no display could be opened");
            return false;
        }
        return true;
    }();
    return opened;
}

DesktopBackend::DesktopBackend()
    : m_runLoop(std::make_unique<RunLoopGLib>())
    , m_impl(std::make_unique<Impl>())
{
    m_impl->previousFactory = WebView::setFactory([](Rect frame) -> std::shared_ptr<WebView> { return WebViewWebKit::create(frame); });
    currentBackend = this;
}

DesktopBackend::~DesktopBackend()
{
    if (currentBackend == this)
        currentBackend = nullptr;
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
        if (shown->window() == window) {
            shown->present();
            return *shown;
        }
    }
    auto shown = std::make_unique<WindowGtk>(window, *m_runLoop);
    shown->setCloseHandler([] { RunLoop::main()->stop(); });
    shown->present();
    m_impl->windows.push_back(std::move(shown));
    return *m_impl->windows.back();
}

void DesktopBackend::run()
{
    m_runLoop->run();
}

}
