#pragma once

// AdBannerSlot: the advertising banner at the foot of the main screen. Construction hides
// it and nothing shows it again. A hidden banner that loads an ad slides 70 points up, a
// shown one that fails to get one slides 70 points down; as the screen turns, the banner
// takes the content size of the new orientation. Main thread only.

#include <memory>

namespace platform {
class AdBanner;
}

class AdBannerSlot {
public:
    std::shared_ptr<platform::AdBanner>& outletsForBinding() { return m_banner; }
    // Null where the interface has no banner.
    const std::shared_ptr<platform::AdBanner>& banner() const { return m_banner; }
    bool isShown() const;

    // The bound banner reports its ads to this slot from now on.
    void takeBannerReports();
    void hide();
    void bannerViewDidLoadAd(platform::AdBanner& banner);
    void bannerViewDidFailToReceiveAd(platform::AdBanner& banner);

private:
    class BannerReport;

    std::shared_ptr<platform::AdBanner> m_banner;
    // The banner's delegate; the banner holds it weakly, so it goes with the slot.
    std::shared_ptr<BannerReport> m_report;
};
