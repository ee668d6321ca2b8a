#pragma once

// AdBanner: the advertising banner's place on screen. No advertising service is reached
// from here: a banner never loads, and shortly after it is put into a window its delegate
// hears that no advertisement could be received.

#include "platform/foundation/Error.h"
#include "platform/ui/View.h"

#include <memory>

namespace platform {

class AdBanner;

class AdBannerDelegate {
public:
    virtual ~AdBannerDelegate() = default;
    virtual void bannerViewDidLoadAd(AdBanner&) { }
    virtual void bannerView_didFailToReceiveAdWithError(AdBanner&, const Error&) { }
};

inline constexpr const char* kAdErrorDomain = "ADErrorDomain";
inline constexpr long kAdErrorInventoryUnavailable = 3;

class AdBanner : public View {
public:
    explicit AdBanner(Rect frame = {});
    std::shared_ptr<AdBannerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AdBannerDelegate> delegate) { m_delegate = std::move(delegate); }
    bool isBannerLoaded() const { return false; }

protected:
    void didMoveToWindow() override;

private:
    std::weak_ptr<AdBannerDelegate> m_delegate;
};

}
