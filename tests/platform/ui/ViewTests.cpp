#include "platform/ui/View.h"

#include "platform/ui/Layer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(View, FrameFollowsCenterBoundsAndTransform)
{
    auto view = View::create(Rect(10, 20, 100, 50));
    EXPECT_EQ(view->center(), (Point { 60, 45 }));
    EXPECT_EQ(view->bounds(), Rect(0, 0, 100, 50));
    view->setTransform(AffineTransform::makeScale(1.1, 1.1));
    Rect f = view->frame();
    EXPECT_NEAR(f.origin.x, 5, 1e-9);
    EXPECT_NEAR(f.size.width, 110, 1e-9);
    EXPECT_EQ(view->bounds().size, (Size { 100, 50 }));
    view->setTransform(AffineTransform::identity());
    EXPECT_EQ(view->frame(), Rect(10, 20, 100, 50));
}
