#include "sharing/SHRActivityIndicator.h"

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {
std::unique_ptr<SHRActivityIndicator>& sharedSlot()
{
    static std::unique_ptr<SHRActivityIndicator> indicator;
    return indicator;
}
}

SHRActivityIndicator& SHRActivityIndicator::currentIndicator()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<SHRActivityIndicator>();
    return *slot;
}

void SHRActivityIndicator::resetCurrentIndicator()
{
    if (auto& slot = sharedSlot(); slot && slot->m_view)
        slot->m_view->removeFromSuperview();
    sharedSlot() = std::make_unique<SHRActivityIndicator>();
}

void SHRActivityIndicator::buildView()
{
    m_view = View::create(Rect(0, 0, 160, 160));
    m_view->setBackgroundColor(Color::grey(0, 0.8));
    m_view->setUserInteractionEnabled(false);
    m_view->layer().setCornerRadius(10);
    m_spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge, Rect(62, 40, 37, 37));
    m_view->addSubview(m_spinner);
    m_label = Label::create(Rect(12, 95, 136, 50));
    m_label->setBackgroundColor(Color::clear());
    m_label->setTextColor(Color::white());
    m_label->setTextAlignment(TextAlignment::Center);
    m_label->setNumberOfLines(2);
    m_label->setFont(Font::boldSystemFont(16));
    m_view->addSubview(m_label);
}

void SHRActivityIndicator::displayActivity(const std::string& message)
{
    if (!m_view)
        buildView();
    m_message = message;
    m_label->setText(message);
    m_spinner->startAnimating();
    if (m_shown)
        return;
    m_shown = true;
    if (auto window = Application::shared().keyWindow()) {
        Rect area = window->bounds();
        m_view->setCenter(Point { area.midX(), area.midY() });
        window->addSubview(m_view);
    }
    m_view->setAlpha(0);
    Animation::animate(kFadeInDuration, [view = m_view] { view->setAlpha(1); });
}

void SHRActivityIndicator::hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    m_spinner->stopAnimating();
    m_view->removeFromSuperview();
}
