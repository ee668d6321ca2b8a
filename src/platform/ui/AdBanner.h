#pragma once

// AdBanner: the advertising banner's place on screen. No advertising service is reached
// from here: a banner never loads, and shortly after it is put into a window its delegate
// hears that no advertisement could be received.

#include "platform/foundation/Error.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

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

// The banner's shapes, one for each way the screen stands.
inline constexpr const char* kAdBannerContentSizeIdentifierPortrait = "ADBannerContentSizePortrait";
inline constexpr const char* kAdBannerContentSizeIdentifierLandscape = "ADBannerContentSizeLandscape";

class AdBanner : public View {
public:
    explicit AdBanner(Rect frame = {});
    std::shared_ptr<AdBannerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AdBannerDelegate> delegate) { m_delegate = std::move(delegate); }
    bool isBannerLoaded() const { return false; }
    const std::string& currentContentSizeIdentifier() const { return m_contentSizeIdentifier; }
    void setCurrentContentSizeIdentifier(std::string identifier) { m_contentSizeIdentifier = std::move(identifier); }

protected:
    void didMoveToWindow() override;

private:
    std::weak_ptr<AdBannerDelegate> m_delegate;
    std::string m_contentSizeIdentifier { kAdBannerContentSizeIdentifierPortrait };
};

}
