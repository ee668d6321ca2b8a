#include "sharing/SHRNavigationController.h"

#include "platform/graphics/Font.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "sharing/SHR.h"

using namespace platform;

SHRNavigationController::SHRNavigationController()
    : m_barStyle(SHRBarStyle::Default)
{
}

std::shared_ptr<SHRNavigationController> SHRNavigationController::withRoot(std::shared_ptr<ViewController> root)
{
    auto navigation = std::make_shared<SHRNavigationController>();
    navigation->pushViewController_animated(std::move(root), false);
    return navigation;
}

void SHRNavigationController::pushViewController_animated(std::shared_ptr<ViewController> controller, bool)
{
    if (!controller)
        return;
    bool onScreen = isViewLoaded() && view()->window();
    if (onScreen && !m_controllers.empty())
        m_controllers.back()->view()->removeFromSuperview();
    m_controllers.push_back(controller);
    if (onScreen) {
        showTop();
        controller->viewDidAppear(false);
    }
}

void SHRNavigationController::showTop()
{
    auto top = topViewController();
    if (!top)
        return;
    Rect bounds = view()->bounds();
    auto child = top->view();
    child->setFrame(Rect(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
    child->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    if (child->superview() != view())
        view()->addSubview(child);

    if (!m_bar) {
        m_bar = Toolbar::create(Rect(0, 0, bounds.width(), kBarHeight));
        m_bar->setAutoresizingMask(AutoresizingFlexibleWidth);
        view()->addSubview(m_bar);
    }
    m_bar->setBarStyle(m_barStyle == SHRBarStyle::Default ? BarStyle::Default : BarStyle::Black);
    SHRNavigationItem navigation;
    if (auto source = std::dynamic_pointer_cast<SHRNavigationItemSource>(top))
        navigation = source->navigationItem();
    else
        navigation.title = top->title();
    auto title = Label::create(Rect(0, 0, std::max(0.0, bounds.width() - 320), kBarHeight));
    title->setText(navigation.title);
    title->setFont(Font::boldSystemFont(18));
    title->setTextColor(Color::white());
    title->setTextAlignment(TextAlignment::Center);
    title->setBackgroundColor(Color::clear());
    std::vector<std::shared_ptr<BarButtonItem>> items;
    if (navigation.leftBarButtonItem)
        items.push_back(navigation.leftBarButtonItem);
    items.push_back(BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace));
    items.push_back(BarButtonItem::withCustomView(title));
    items.push_back(BarButtonItem::withSystemItem(BarButtonSystemItem::FlexibleSpace));
    if (navigation.rightBarButtonItem)
        items.push_back(navigation.rightBarButtonItem);
    m_bar->setItems(std::move(items));
    view()->bringSubviewToFront(m_bar);
}

std::shared_ptr<ViewController> SHRNavigationController::topViewController() const
{
    return m_controllers.empty() ? nullptr : m_controllers.back();
}

void SHRNavigationController::viewDidAppear(bool animated)
{
    if (auto top = topViewController()) {
        showTop();
        top->viewDidAppear(animated);
    }
}

void SHRNavigationController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    SHR::currentHelper().viewWasDismissed();
}
