/*
 * Tests view geometry and layout passes. Frame, center, bounds and transform must stay consistent.
 * A layout pass from the root must reach every view that asked for layout, however deep it is or
 * however late it asked, and must leave the others alone. `CountingView` counts its own layouts.
 * `LayoutTree` builds a small tree, lays it out once, and zeroes the counts so that each case
 * counts only its own layouts.
 */
#include "platform/ui/View.h"

#include "platform/ui/Layer.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

using namespace platform;

TEST(View, FrameFollowsCenterBoundsAndTransform)
{
    auto view = View::create(Rect(10, 20, 100, 50));
    // The center is the origin plus half the size: (10 + 50, 20 + 25) = (60, 45).
    EXPECT_EQ(view->center(), (Point { 60, 45 }));
    EXPECT_EQ(view->bounds(), Rect(0, 0, 100, 50));
    // The scale works about the center. The 100 width becomes 110, so the frame's x is 60 - 55 =
    // 5, while the bounds keep their size.
    view->setTransform(AffineTransform::makeScale(1.1, 1.1));
    Rect f = view->frame();
    EXPECT_NEAR(f.origin.x, 5, 1e-9);
    EXPECT_NEAR(f.size.width, 110, 1e-9);
    EXPECT_EQ(view->bounds().size, (Size { 100, 50 }));
    view->setTransform(AffineTransform::identity());
    EXPECT_EQ(view->frame(), Rect(10, 20, 100, 50));
}

namespace {

// Counts its layouts; `onLayout` runs inside each.
class CountingView : public View {
public:
    using View::View;
    // Replaces the base layout entirely, so only the count and the hook run.
    void layoutSubviews() override
    {
        ++layouts;
        if (onLayout)
            onLayout();
    }
    int layouts { 0 };
    std::function<void()> onLayout;
};

struct LayoutTree {
    std::shared_ptr<CountingView> root = std::make_shared<CountingView>(Rect(0, 0, 400, 400));
    std::shared_ptr<CountingView> parent = std::make_shared<CountingView>(Rect(0, 0, 200, 200));
    std::shared_ptr<CountingView> child = std::make_shared<CountingView>(Rect(0, 0, 100, 100));
    std::shared_ptr<CountingView> grandchild = std::make_shared<CountingView>(Rect(0, 0, 50, 50));
    std::shared_ptr<CountingView> sibling = std::make_shared<CountingView>(Rect(200, 0, 200, 200));

    LayoutTree()
    {
        // `sibling` is added before `parent`, so it comes first among the root's subviews.
        root->addSubview(sibling);
        root->addSubview(parent);
        parent->addSubview(child);
        child->addSubview(grandchild);
        // The first pass clears every pending request, so each case starts with nothing asked.
        root->layoutIfNeeded();
        for (auto* view : all())
            view->layouts = 0;
    }
    std::vector<CountingView*> all() const { return { root.get(), parent.get(), child.get(), grandchild.get(), sibling.get() }; }
};

}

// A pass from the root skips the subtrees where nothing asked for layout, so whatever
// asks deeper down must still be reached: a view asked directly, one resized, one added
// or moved in waiting for its first layout, one asked while the pass had gone by it.
TEST(View, LayoutReachesEveryViewThatAskedForIt)
{
    struct Case {
        const char* name;
        std::function<CountingView*(LayoutTree&)> change;
    } cases[] = {
        { "asked deep under laid-out parents",
            [](LayoutTree& t) {
                t.grandchild->setNeedsLayout();
                return t.grandchild.get();
            } },
        { "resized under a laid-out parent",
            [](LayoutTree& t) {
                t.child->setFrame(Rect(0, 0, 120, 90));
                return t.child.get();
            } },
        { "added fresh to a laid-out parent",
            [](LayoutTree& t) {
                auto added = std::make_shared<CountingView>(Rect(0, 0, 10, 10));
                t.grandchild->addSubview(added);
                return added.get();
            } },
        { "moved in with a waiting subview from a tree never laid out",
            [](LayoutTree& t) {
                auto holder = std::make_shared<CountingView>(Rect(0, 0, 30, 30));
                auto inner = std::make_shared<CountingView>(Rect(0, 0, 10, 10));
                holder->addSubview(inner);
                // `holder` first lives in a tree that has never been laid out, so it and `inner`
                // are still waiting when they move under `child`.
                auto elsewhere = View::create();
                elsewhere->addSubview(holder);
                t.child->addSubview(holder);
                return inner.get();
            } },
        { "asked by a later view while the pass had gone by",
            [](LayoutTree& t) {
                // The hook captures the tree by reference, and it is cleared below so that later
                // passes do not ask again.
                t.parent->onLayout = [&t] { t.sibling->setNeedsLayout(); };
                t.parent->setNeedsLayout();
                t.root->layoutIfNeeded();
                t.parent->onLayout = nullptr;
                EXPECT_EQ(t.sibling->layouts, 0) << "laid out before it asked";
                return t.sibling.get();
            } },
    };
    // Each case builds a new tree, so one case's requests cannot leak into the next.
    for (const Case& c : cases) {
        LayoutTree tree;
        CountingView* asked = c.change(tree);
        // One pass from the root must be enough to reach the view that asked.
        tree.root->layoutIfNeeded();
        EXPECT_EQ(asked->layouts, 1) << c.name;
        EXPECT_FALSE(asked->needsLayout()) << c.name;
        // A view nobody asked is not laid out; a second pass finds nothing to do.
        EXPECT_EQ(tree.sibling->layouts, asked == tree.sibling.get() ? 1 : 0) << c.name;
        // A second pass must not lay the same view out again.
        tree.root->layoutIfNeeded();
        EXPECT_EQ(asked->layouts, 1) << c.name;
    }
}
