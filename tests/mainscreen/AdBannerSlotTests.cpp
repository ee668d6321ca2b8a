#include "mainscreen/AdBannerSlot.h"
#include "support/TestSupport.h"

#include "platform/ui/AdBanner.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform;

// The banner never gets an ad and says so once it is in a window: only a shown banner
// slides out of sight on that report, and only when the slot took the banner's reports.
TEST(AdBannerSlot, SlidesAShownBannerDownWhenItGetsNoAd)
{
    struct Case {
        const char* name;
        bool takesReports;
        bool hidden;
        double slide;
    };
    const Case cases[] = {
        { "shown", true, false, 70 },
        { "hidden", true, true, 0 },
        { "not listening", false, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::VirtualTime time;
        AdBannerSlot slot;
        slot.outletsForBinding() = std::make_shared<AdBanner>(Rect(0, 958, 768, 66));
        if (c.takesReports)
            slot.takeBannerReports();
        slot.banner()->setHidden(c.hidden);
        auto window = std::make_shared<Window>(Rect(0, 0, 768, 1024));
        window->addSubview(slot.banner());
        time.advance(0);
        EXPECT_EQ(slot.banner()->frame().origin.y, 958 + c.slide);
    }
}
