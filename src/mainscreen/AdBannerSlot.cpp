/*
 * Slides the main screen's ad banner in answer to its ad reports. The banner's delegate is a
 * BannerReport that forwards its two callbacks to the slot; takeBannerReports must run after the
 * banner is bound, and keeps that report alive in m_report. Each slide moves the banner's frame by
 * kBannerSlide inside one animation block.
 */
#include "mainscreen/AdBannerSlot.h"

#include "platform/ui/AdBanner.h"
#include "platform/ui/Animation.h"

using namespace platform;

namespace {

constexpr double kBannerSlide = 70;

// by is added to the frame's y, so a negative value moves the banner up the screen.
void slideBanner(AdBanner& banner, const char* animation, double by)
{
    Animation::beginAnimations(animation);
    Rect frame = banner.frame();
    frame.origin.y += by;
    banner.setFrame(frame);
    Animation::commitAnimations();
}

}

class AdBannerSlot::BannerReport final : public AdBannerDelegate {
public:
    explicit BannerReport(AdBannerSlot& slot) : m_slot(slot) { }
    void bannerViewDidLoadAd(AdBanner& banner) override { m_slot.bannerViewDidLoadAd(banner); }
    void bannerView_didFailToReceiveAdWithError(AdBanner& banner, const Error&) override { m_slot.bannerViewDidFailToReceiveAd(banner); }

private:
    AdBannerSlot& m_slot;
};

void AdBannerSlot::takeBannerReports()
{
    if (!m_banner)
        return;
    // Made once and reused, so later calls set the same report as the delegate.
    if (!m_report)
        m_report = std::make_shared<BannerReport>(*this);
    m_banner->setDelegate(m_report);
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
    // Acts only while the bound banner is hidden; the slide is applied to the banner that
    // reported.
    if (!m_banner || !m_banner->isHidden())
        return;
    slideBanner(banner, "animateAdBannerOn", -kBannerSlide);
}

void AdBannerSlot::bannerViewDidFailToReceiveAd(AdBanner& banner)
{
    // Acts only while the bound banner is present and not hidden.
    if (!isShown())
        return;
    slideBanner(banner, "animateAdBannerOff", kBannerSlide);
}
