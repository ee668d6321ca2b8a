#pragma once

// What a person sees of the whole window after a step, checked on the view tree once the
// step's animations have run out:
// - every control that shows lies wholly inside the window and inside what its clipping
//   ancestors leave of it (a control cut by an edge or left in a shrunken box is broken);
// - nothing but a pop-up lies over the open document, or over the bar of the pane that
//   has the focus (the document, floating over the panes, may lie over that bar).
// Each fault names the view (its outlet name, or its kind inside the nearest named view)
// and where it is.

#include "mainscreen/ControllerOutlets.h"
#include "mainscreen/HaloMenuButton.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/PVPopoverContainerView.h"
#include "mainscreen/PVTouchableView.h"
#include "mainscreen/ToastNotificationButton.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace journey {

// The moment the last committed animation (with its delay) ends, on the steady clock.
class AnimationClock {
public:
    using Clock = std::chrono::steady_clock;

    static void install()
    {
        lastEnd() = Clock::now();
        platform::Animation::setObserver([](const platform::AnimationRecord& record) {
            if (!record.animated)
                return;
            const auto end
                = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(record.delay + record.duration));
            lastEnd() = std::max(lastEnd(), end);
        });
    }
    static void uninstall() { platform::Animation::setObserver({}); }

    // True once every animation has ended and the calls an operation sends a moment after
    // its animation (hiding what shrank away, laying it out again) have had their turn.
    static bool settled() { return Clock::now() > lastEnd() + std::chrono::milliseconds(450); }

private:
    static Clock::time_point& lastEnd()
    {
        static Clock::time_point end;
        return end;
    }
};

class LayoutCheck {
public:
    LayoutCheck(LumorandeViewController& controller, platform::Window& window) : m_controller(controller), m_window(window)
    {
        for (const auto& name : mainscreen::controllerOutletNames()) {
            if (auto view = std::dynamic_pointer_cast<platform::View>(mainscreen::controllerOutlet(controller, name)))
                m_names.emplace(view.get(), name);
        }
    }

    // Every fault found, one line each; empty when the layout is sound.
    std::vector<std::string> faults()
    {
        m_faults.clear();
        for (const auto& view : m_window.subviews())
            visit(*view, screen());
        checkUncovered();
        return m_faults;
    }

    // The document window, when a person sees it.
    std::shared_ptr<platform::View> shownDocument() const
    {
        auto document = m_controller.documentEditor().documentWindow();
        return document && showsInWindow(*document) ? document : nullptr;
    }

    bool showsInWindow(const platform::View& view) const
    {
        for (const platform::View* at = &view; at; at = at->superview().get()) {
            if (at->isHidden() || at->alpha() < 0.02)
                return false;
        }
        return view.window().get() == &m_window && !visiblePart(view).isEmpty();
    }

    // The application's screen: the window less the system's status strip above it.
    platform::Rect screen() const
    {
        auto main = m_controller.view();
        return main ? main->convertRectToView(main->bounds(), nullptr).intersection(m_window.bounds()) : m_window.bounds();
    }

    // What the window and the clipping ancestors leave of the view, in window points.
    platform::Rect visiblePart(const platform::View& view) const
    {
        platform::Rect part = view.convertRectToView(view.bounds(), nullptr).intersection(screen());
        for (auto above = view.superview(); above && !part.isEmpty(); above = above->superview()) {
            if (above->clipsToBounds())
                part = part.intersection(above->convertRectToView(above->bounds(), nullptr));
        }
        return part;
    }

private:
    static std::string describe(const platform::Rect& rect)
    {
        std::ostringstream text;
        text << "(" << rect.minX() << ", " << rect.minY() << ", " << rect.width() << " x " << rect.height() << ")";
        return text.str();
    }

    std::string nameOf(const platform::View& view) const
    {
        if (auto named = m_names.find(&view); named != m_names.end())
            return named->second;
        std::string kind = "view";
        if (auto button = dynamic_cast<const platform::Button*>(&view))
            kind = "button '" + button->currentTitle().value_or("") + "'";
        else if (auto label = dynamic_cast<const platform::Label*>(&view))
            kind = "label '" + label->text() + "'";
        else if (dynamic_cast<const platform::TextField*>(&view))
            kind = "text field";
        else if (dynamic_cast<const platform::SegmentedControl*>(&view))
            kind = "segmented control";
        else if (dynamic_cast<const platform::WebView*>(&view))
            kind = "web view";
        for (auto above = view.superview(); above; above = above->superview()) {
            if (auto named = m_names.find(above.get()); named != m_names.end())
                return kind + " in " + named->second;
        }
        return kind;
    }

    static bool isControl(const platform::View& view)
    {
        if (auto label = dynamic_cast<const platform::Label*>(&view))
            return !label->text().empty();
        return dynamic_cast<const platform::Button*>(&view) || dynamic_cast<const platform::TextField*>(&view)
            || dynamic_cast<const platform::TextView*>(&view) || dynamic_cast<const platform::SegmentedControl*>(&view);
    }

    // `room` is what the window and the clipping ancestors leave, in window points.
    void visit(const platform::View& view, const platform::Rect& room)
    {
        if (view.isHidden() || view.alpha() < 0.02)
            return;
        const platform::Rect frame = view.convertRectToView(view.bounds(), nullptr);
        // A control as large as half the screen is a backdrop that catches taps, not a
        // control a person reads.
        const bool backdrop = frame.width() * frame.height() > room.width() * room.height() / 2;
        if (isControl(view) && !backdrop && frame.width() > 0 && frame.height() > 0) {
            // A control wholly out of the room is parked off the screen; one partly in it is cut.
            const platform::Rect shown = frame.intersection(room);
            const bool whole = shown.width() >= frame.width() - 1.5 && shown.height() >= frame.height() - 1.5;
            if (!shown.isEmpty() && !whole) {
                m_faults.push_back(nameOf(view) + " at " + describe(frame) + " is cut to " + describe(shown) + " by "
                    + (room == screen() ? std::string("the screen's edge") : "its box " + describe(room)));
            }
            return;
        }
        const platform::Rect inner = view.clipsToBounds() ? room.intersection(frame) : room;
        if (inner.isEmpty())
            return;
        for (const auto& subview : view.subviews())
            visit(*subview, inner);
    }

    bool isPopUp(const platform::View& view) const
    {
        const auto* halo = m_controller.halo().menu() ? m_controller.halo().menu()->view().get() : nullptr;
        // The tap-blocking curtain lies over everything under the launcher or the address
        // bar while one of them is up, so that a tap anywhere else puts it away.
        const auto* curtain = m_controller.views.transparentCortain.get();
        // The sketch is drawn over the whole screen while its pens are out.
        const platform::View* sketch = m_controller.sketch().isPaintingMode() ? m_controller.sketch().sketchView().get() : nullptr;
        // A screen presented over the main screen (a form, a composer) covers it on purpose.
        const auto presented = m_controller.modalViewController();
        const platform::View* modal = presented && presented->isViewLoaded() ? presented->view().get() : nullptr;
        // The talking avatar floats over the document while it shows.
        const auto& avatar = m_controller.readAloudFeature().prj();
        const platform::View* face = avatar && !avatar->isAvatarHidden() ? avatar->mview.get() : nullptr;
        for (const platform::View* at = &view; at; at = at->superview().get()) {
            if (at == halo || at == curtain || (sketch && at == sketch) || (modal && at == modal) || (face && at == face)
                || dynamic_cast<const PVPopoverContainerView*>(at) || dynamic_cast<const PVTouchableView*>(at)
                || dynamic_cast<const ToastNotificationButton*>(at) || dynamic_cast<const HaloMenuButton*>(at))
                return true;
        }
        return false;
    }

    // Samples the area; every point must reach one of `owners` or a pop-up.
    void expectReached(const platform::Rect& area, const std::vector<const platform::View*>& owners, const std::string& what)
    {
        const double stepX = std::max(8.0, area.width() / 9), stepY = std::max(8.0, area.height() / 5);
        for (double y = area.minY() + 3; y < area.maxY() - 2; y += stepY) {
            for (double x = area.minX() + 3; x < area.maxX() - 2; x += stepX) {
                auto hit = m_window.hitTest({ x, y }, nullptr);
                if (!hit || isPopUp(*hit))
                    continue;
                const bool owned = std::any_of(owners.begin(), owners.end(),
                    [&](const platform::View* owner) { return hit.get() == owner || hit->isDescendantOfView(owner); });
                if (!owned) {
                    m_faults.push_back(nameOf(*hit) + " at " + describe(hit->convertRectToView(hit->bounds(), nullptr)) + " covers " + what
                        + " at (" + std::to_string(int(x)) + ", " + std::to_string(int(y)) + ")");
                    return;
                }
            }
        }
    }

    void checkUncovered()
    {
        // The document's own bar and its text; the main tool bar may lie over the rest of
        // its window.
        auto document = shownDocument();
        if (document) {
            for (const auto& part : { m_controller.documentEditor().toolBar(),
                     std::static_pointer_cast<platform::View>(m_controller.documentEditor().textView()) }) {
                if (part && showsInWindow(*part))
                    expectReached(visiblePart(*part), { document.get() }, "the open document");
            }
        }
        if (PaneState* pane = m_controller.pane(m_controller.shell.currentLumorandeViewId)) {
            if (pane->browserView && pane->toolBar && showsInWindow(*pane->browserView) && showsInWindow(*pane->toolBar)) {
                std::vector<const platform::View*> owners { pane->browserView.get() };
                if (document)
                    owners.push_back(document.get());
                expectReached(
                    visiblePart(*pane->toolBar), owners, "the bar of pane " + std::to_string(m_controller.shell.currentLumorandeViewId));
            }
        }
    }

    LumorandeViewController& m_controller;
    platform::Window& m_window;
    std::map<const platform::View*, std::string> m_names;
    std::vector<std::string> m_faults;
};

}
