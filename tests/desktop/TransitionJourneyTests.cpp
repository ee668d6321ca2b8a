// The model's transitions drawn in the real window: a new document made with Ctrl+N curls
// the old page up from its corner for the transition's duration, the animation clock (and
// with it the layout check) waiting for it; with the desktop's animations off, the same
// step is a cut.

#include "DesktopJourney.h"

#include "platform/foundation/DeviceInfo.h"

#include <gtk/gtk.h>

#include <cstring>

using namespace platform;
using journey::AnimationClock;
using journey::LayoutCheck;

namespace {

class TransitionJourney : public journey::DesktopJourney {
protected:
    void SetUp() override
    {
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
        journey::DesktopJourney::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        shown->resize(1280, 800);
        ASSERT_TRUE(waitFor([&] { return isLandscape() && AnimationClock::settled(); }));
    }

    // The share of the area's pixels that are the light grey of a page's back.
    double pageBackShare(const Rect& area)
    {
        auto picture = shown->capture();
        if (!picture)
            return -1;
        const auto& bitmap = *picture->bitmap();
        const double scale = shown->contentScale();
        int total = 0, grey = 0;
        for (int y = int(area.minY() * scale); y < int(area.maxY() * scale); y += 3) {
            for (int x = int(area.minX() * scale); x < int(area.maxX() * scale); x += 3) {
                if (x < 0 || y < 0 || x >= bitmap.width() || y >= bitmap.height())
                    continue;
                const RGBA8 pixel = bitmap.pixelAt(x, y);
                ++total;
                grey += pixel.r == pixel.g && pixel.g == pixel.b && pixel.r >= 190 && pixel.r <= 247;
            }
        }
        return total ? double(grey) / total : -1;
    }

    long documentTag() { return named("scribelsView")->tag(); }
};

// Restores GTK's animations setting as the test found it.
struct AnimationsSetting {
    gboolean before { TRUE };
    explicit AnimationsSetting(gboolean enabled)
    {
        g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &before, nullptr);
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", enabled, nullptr);
    }
    ~AnimationsSetting() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", before, nullptr); }
};

}

TEST_F(TransitionJourney, ANewDocumentCurlsTheOldPageUpForTheTransitionsDuration)
{
    AnimationsSetting animations(TRUE);
    const Rect text = LayoutCheck(*screen, *window, shown).shownTextArea();
    ASSERT_FALSE(text.isEmpty());
    const std::uint64_t framesBefore = shown->transitionFramesDrawn();
    const long before = documentTag();
    guitest::pressKeys({ "Control_L", "n" });
    ASSERT_TRUE(waitFor([&] { return shown->isDrawingTransition(); }, 10)) << "the page curl is drawn";
    EXPECT_FALSE(AnimationClock::settled()) << "the animation clock waits for the curl";
    double share = -1;
    EXPECT_TRUE(waitFor([&] { return (share = pageBackShare(text)) > 0.01 || !shown->isDrawingTransition(); }) && share > 0.01)
        << "the page's back shows over the document while it lifts: " << share;
    ASSERT_TRUE(waitFor([&] { return !shown->isDrawingTransition(); }));
    EXPECT_GE(shown->transitionFramesDrawn() - framesBefore, 3u) << "drawn frame after frame";
    EXPECT_NE(documentTag(), before) << "a new document";
    expectSoundLayout("a new document, its curl over");
    EXPECT_LT(pageBackShare(text), 0.01) << "nothing of the curl is left";
}

TEST_F(TransitionJourney, WithTheDesktopsAnimationsOffANewDocumentIsACut)
{
    AnimationsSetting animations(FALSE);
    const std::uint64_t framesBefore = shown->transitionFramesDrawn();
    const long before = documentTag();
    guitest::pressKeys({ "Control_L", "n" });
    ASSERT_TRUE(waitFor([&] { return documentTag() != before && AnimationClock::settled(); })) << "a new document";
    EXPECT_EQ(shown->transitionFramesDrawn(), framesBefore) << "no transition drawn";
    expectSoundLayout("a new document without animations");
}
