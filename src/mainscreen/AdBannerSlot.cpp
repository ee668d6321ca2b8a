#include "mainscreen/AdBannerSlot.h"

#include "platform/ui/AdBanner.h"
#include "platform/ui/Animation.h"

using namespace platform;

namespace {

constexpr double kBannerSlide = 70;

void slideBanner(AdBanner& banner, const char* animation, double by)
{
    Animation::beginAnimations(animation);
    Rect frame = banner.frame();
    frame.origin.y += by;
    banner.setFrame(frame);
    Animation::commitAnimations();
}

}

bool AdBannerSlot::isShown() const
{
    return m_banner && !m_banner->isHidden();
}

void AdBannerSlot::hide()
{
    if (m_banner)
        m_banner->setHidden(true);
}

void AdBannerSlot::bannerViewDidLoadAd(AdBanner& banner)
{
    if (!m_banner || !m_banner->isHidden())
        return;
    slideBanner(banner, "animateAdBannerOn", -kBannerSlide);
}

void AdBannerSlot::bannerViewDidFailToReceiveAd(AdBanner& banner)
{
    if (!isShown())
        return;
    slideBanner(banner, "animateAdBannerOff", kBannerSlide);
}
