// The desktop module's entry: the application's front end on the GTK desktop backend. Built
// only into tellora-desktop.so, with the desktop backend's objects; everything else it uses
// is the program's.

#include "app/DesktopFrontEnd.h"

#include "platform/gtk/DesktopBackend.h"
#include "platform/gtk/SingleInstance.h"
#include "platform/gtk/WindowGtk.h"

namespace {

// Forwards each front-end call either to the GTK desktop backend or to the single-instance object;
// the exported function below creates it.
class DesktopFrontEndGtk final : public app::DesktopFrontEnd {
public:
    bool becomePrimaryInstance(const std::string& home) override
    {
        // Calling this again replaces the earlier instance object.
        m_instance = std::make_unique<platform::gtk::SingleInstance>(platform::gtk::SingleInstance::idForHome(home));
        return m_instance->isPrimary();
    }

    HandOver handOver(const std::string& home, const std::vector<std::string>& uris) override
    {
        using Delivery = platform::gtk::SingleInstance::Delivery;
        // Each delivery result maps to one hand-over result; Failed and any other value fall
        // through to Failed.
        switch (platform::gtk::SingleInstance::handOver(platform::gtk::SingleInstance::idForHome(home), uris)) {
        case Delivery::Sent:
            return HandOver::Sent;
        case Delivery::NobodyListening:
            return HandOver::NobodyListening;
        case Delivery::Failed:
            break;
        }
        return HandOver::Failed;
    }

    void setOpenHandler(std::function<void(const std::vector<std::string>&)> handler) override
    {
        // The handler is dropped when becomePrimaryInstance has not run first.
        if (m_instance)
            m_instance->setOpenHandler(std::move(handler));
    }

    void setActivateHandler(std::function<void()> handler) override
    {
        if (m_instance)
            m_instance->setActivateHandler(std::move(handler));
    }

    // start must precede show and run, since both use the backend without checking it.
    void start() override { m_backend = std::make_unique<platform::gtk::DesktopBackend>(); }

    // Keeps a non-owning pointer to the window the backend shows, for framesDrawn to read.
    void show(const std::shared_ptr<platform::Window>& window) override { m_shownLast = &m_backend->show(window); }

    // Zero until a window has been shown.
    std::uint64_t framesDrawn() const override { return m_shownLast ? m_shownLast->framesDrawn() : 0; }

    void run() override { m_backend->run(); }

private:
    // The instance stops hearing hand-overs before the backend and its windows go.
    std::unique_ptr<platform::gtk::DesktopBackend> m_backend;
    std::unique_ptr<platform::gtk::SingleInstance> m_instance;
    platform::gtk::WindowGtk* m_shownLast { nullptr };
};

}

extern "C" __attribute__((visibility("default"))) app::DesktopFrontEnd* tellora_create_desktop_front_end()
{
    // Without a display nothing is created; the caller owns what is returned.
    if (!platform::gtk::DesktopBackend::initialize())
        return nullptr;
    return new DesktopFrontEndGtk();
}
