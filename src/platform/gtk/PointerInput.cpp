/*
 * Turns the desktop pointer into the UI's touch model for one window by simulating a single
 * finger. A primary press starts a Touch whose tap count continues the previous tap when it comes
 * soon enough and near enough. Motion and release move and end that touch, and each event is
 * delivered through send. Over an editable text input the press also makes it first responder and
 * places a caret, word or whole-text selection; dragging past a slop cancels the touch and extends
 * the selection instead. Points over a web view are left to the engine by returning false. The
 * wheel scrolls the nearest scroll view that can move.
 */
#include "platform/gtk/PointerInput.h"

#include "platform/foundation/Clock.h"
#include "platform/gtk/RunLoopGLib.h"
#include "platform/gtk/WebViewWebKit.h"
#include "platform/render/TextInputGeometry.h"
#include "platform/ui/Event.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace platform::gtk {

namespace {

constexpr unsigned kPrimaryButton = 1;
constexpr unsigned kSecondaryButton = 3;

bool isTextInput(const View& view)
{
    if (auto* field = dynamic_cast<const TextField*>(&view))
        return field->isEnabled();
    if (auto* textView = dynamic_cast<const TextView*>(&view))
        return textView->isEditable();
    return false;
}

void select(View& input, TextRange range)
{
    if (auto* field = dynamic_cast<TextField*>(&input))
        field->setSelectedRange(range);
    else if (auto* textView = dynamic_cast<TextView*>(&input))
        textView->setSelectedRange(range);
}

std::string textOf(const View& input)
{
    if (auto* field = dynamic_cast<const TextField*>(&input))
        return field->text();
    // Callers pass only a view that isTextInput accepted, so a view that is not a TextField is a
    // TextView here.
    return static_cast<const TextView&>(input).text();
}

// How far the scroll view can still move from its offset, each way.
bool canScroll(const ScrollView& scroll, bool horizontally)
{
    // True when the range from the negative inset to the maximum offset has width on that axis.
    // For example, a top inset of 0 and a maximum y of 0 means no vertical scrolling.
    const Point max = scroll.maximumContentOffset();
    const EdgeInsets inset = scroll.contentInset();
    return horizontally ? max.x > -inset.left : max.y > -inset.top;
}

}

PointerInput::PointerInput(std::shared_ptr<Window> window, RunLoopGLib& driver) : m_window(std::move(window)), m_driver(driver)
{
}

bool PointerInput::isOverWebView(Point point) const
{
    return webViewAt(point) != nullptr;
}

std::shared_ptr<WebViewWebKit> PointerInput::webViewAt(Point point) const
{
    // Walks up from the hit view, so a point over any subview inside a web view counts as over
    // that web view.
    for (auto view = m_window->hitTest(point, nullptr); view; view = view->superview()) {
        if (auto web = std::dynamic_pointer_cast<WebViewWebKit>(view))
            return web;
    }
    return nullptr;
}

bool PointerInput::secondaryClickOnPage(Point point)
{
    auto web = webViewAt(point);
    if (!web)
        return false;
    // The answer says whether the page shows its own menu at the point, given in the web view's
    // coordinates; the press is claimed only then.
    const bool own = web->showsOwnMenuAtPoint(web->convertPointFromView(point, nullptr));
    m_driver.notifyTurn();
    return own;
}

void PointerInput::send()
{
    Event event(TouchSet { m_finger }, m_finger->timestamp());
    m_window->sendEvent(event);
    m_driver.notifyTurn();
}

void PointerInput::fingerDown(Point point)
{
    // At most one finger exists: a press that arrives while one is down cancels it first.
    if (m_finger)
        fingerEnded(m_finger->locationInWindow(), true);
    const double now = Clock::current().now();
    int taps = 1;
    // m_lastTapTime is -1 when no tap can be continued. Worked example: a press soon after a first
    // tap and close to its point gets tapCount 2, which selects a word in a text input; a third
    // such press gets 3, which selects all.
    if (m_lastTapTime >= 0 && now - m_lastTapTime < kMultiTapInterval
        && std::hypot(point.x - m_lastTapPoint.x, point.y - m_lastTapPoint.y) < kMultiTapSlop)
        taps = m_lastTapCount + 1;
    m_finger = std::make_shared<Touch>(m_window, point, taps, now);
    m_finger->update(TouchPhase::Began, point, now);
    send();
}

void PointerInput::fingerMoved(Point point)
{
    if (!m_finger)
        return;
    const Point last = m_finger->locationInWindow();
    // A move to the same point sends nothing, so touches see no Moved event without movement.
    if (last.x == point.x && last.y == point.y)
        return;
    m_finger->update(TouchPhase::Moved, point, Clock::current().now());
    send();
}

void PointerInput::fingerEnded(Point point, bool cancelled)
{
    if (!m_finger)
        return;
    // A normal end first moves the finger to the release point, so the Ended phase carries that
    // location. A cancel keeps the last one.
    if (!cancelled)
        fingerMoved(point);
    const double now = Clock::current().now();
    m_finger->update(cancelled ? TouchPhase::Cancelled : TouchPhase::Ended, m_finger->locationInWindow(), now);
    // The touch is kept past the reset, to record its point and tap count for the next press.
    auto touch = m_finger;
    send();
    m_finger.reset();
    if (!cancelled) {
        m_lastTapTime = now;
        m_lastTapPoint = touch->locationInWindow();
        m_lastTapCount = touch->tapCount();
    } else {
        // A cancelled touch breaks the tap chain.
        m_lastTapTime = -1;
    }
}

bool PointerInput::pressed(Point point, unsigned button)
{
    // Any new press ends the wait described in released.
    m_engineHoldsStalePress = false;
    const bool overWeb = isOverWebView(point);
    if (button == kSecondaryButton && overWeb)
        return secondaryClickOnPage(point);
    if (button != kPrimaryButton)
        return !overWeb;
    m_selecting.reset();
    // The hit view is taken before the finger's delivery, which may change the view tree.
    auto hit = m_window->hitTest(point, nullptr);
    fingerDown(point);
    m_passesThrough = overWeb;
    if (overWeb)
        return false;
    if (m_focus)
        m_focus();

    // The finger's delivery may have changed the tree; the input must still be there.
    if (hit && isTextInput(*hit) && hit->window() == m_window && hit->becomeFirstResponder()) {
        auto selecting = std::make_unique<Selecting>();
        selecting->input = hit;
        selecting->start = point;
        const std::string text = textOf(*hit);
        // A point that falls on no text offset counts as offset 0.
        selecting->anchor = textinput::offsetAtPoint(*hit, hit->convertPointFromView(point, nullptr)).value_or(0);
        TextRange range { selecting->anchor, 0 };
        if (m_finger && m_finger->tapCount() == 2)
            range = textediting::wordRange(text, selecting->anchor);
        else if (m_finger && m_finger->tapCount() >= 3)
            range = { 0, text::utf16Length(text) };
        selecting->from = range.location;
        selecting->length = range.length;
        select(*hit, range);
        m_selecting = std::move(selecting);
        m_driver.notifyTurn();
    }
    return true;
}

void PointerInput::selectTo(Point point)
{
    auto input = m_selecting->input.lock();
    if (!input)
        return;
    const std::size_t at = textinput::offsetAtPoint(*input, input->convertPointFromView(point, nullptr)).value_or(0);
    // Worked example: anchor 5, pointer at offset 2 gives from 2 and length 3; at offset 9 it
    // gives from 5 and length 4.
    const std::size_t from = std::min(at, m_selecting->anchor);
    m_selecting->from = from;
    m_selecting->length = std::max(at, m_selecting->anchor) - from;
    select(*input, { m_selecting->from, m_selecting->length });
    m_driver.notifyTurn();
}

bool PointerInput::moved(Point point)
{
    // With no press in progress, motion is claimed only while the engine still holds a stale press
    // and the pointer is over a web view, so the engine sees no motion until the next press.
    if (!m_finger && !(m_selecting && m_selecting->dragging))
        return m_engineHoldsStalePress && isOverWebView(point);
    if (m_selecting) {
        if (!m_selecting->dragging && std::hypot(point.x - m_selecting->start.x, point.y - m_selecting->start.y) >= kDragSlop) {
            // From here on this is a mouse selection, not a touch.
            m_selecting->dragging = true;
            // The touch is cancelled at the press point, so views see a cancelled touch rather
            // than a tap.
            fingerEnded(m_selecting->start, true);
        }
        if (m_selecting->dragging) {
            selectTo(point);
            return true;
        }
        // Small moves before the slop are swallowed and send no Moved touch, so a slight wobble
        // still counts as a click in the input.
        return true;
    }
    fingerMoved(point);
    return !m_passesThrough;
}

bool PointerInput::released(Point point, unsigned button)
{
    if (button != kPrimaryButton)
        return !isOverWebView(point);
    // Moving out clears m_selecting whatever path returns below.
    auto selecting = std::move(m_selecting);
    if (selecting && selecting->dragging)
        return true;
    const bool passedThrough = m_passesThrough;
    // For a press on a text input, the finger ends at the press point, matching the swallowed
    // small moves.
    fingerEnded(selecting ? selecting->start : point, false);
    m_passesThrough = false;
    // Something the finger's touches brought up (a menu over the page) now covers the
    // point: the release is its, not the engine's, so the press makes no click there. The
    // engine still holds the press; its pointer motion waits until the next press.
    if (passedThrough && !isOverWebView(point)) {
        m_engineHoldsStalePress = true;
        return true;
    }
    // The input's own touch handling runs first; the pointer's caret or selection stands.
    if (selecting) {
        if (auto input = selecting->input.lock(); input && input->isFirstResponder()) {
            // The selection from the press is applied again after the release's touch delivery,
            // for an input that is still first responder.
            select(*input, { selecting->from, selecting->length });
            m_driver.notifyTurn();
        }
    }
    return !passedThrough;
}

void PointerInput::cancel()
{
    m_selecting.reset();
    if (m_finger)
        fingerEnded(m_finger->locationInWindow(), true);
    m_passesThrough = false;
}

bool PointerInput::scrolled(Point point, double dx, double dy)
{
    // Wheel events over a web view go to the engine.
    if (isOverWebView(point))
        return false;
    for (auto view = m_window->hitTest(point, nullptr); view; view = view->superview()) {
        auto* scroll = dynamic_cast<ScrollView*>(view.get());
        if (!scroll || !scroll->isScrollEnabled())
            continue;
        double moveX = dx, moveY = dy;
        const bool sideways = canScroll(*scroll, true), upright = canScroll(*scroll, false);
        // Worked example: a vertical wheel step (dx 0, dy 1) over a view that scrolls only
        // sideways becomes dx 1, dy 0.
        if (!upright && sideways && moveX == 0) {
            moveX = moveY;
            moveY = 0;
        }
        // A scroll view that cannot move the asked way is skipped, and the search goes on to its
        // superviews.
        if ((moveX == 0 || !sideways) && (moveY == 0 || !upright))
            continue;
        const Point offset = scroll->contentOffset();
        const Point max = scroll->maximumContentOffset();
        const EdgeInsets inset = scroll->contentInset();
        // Each axis moves by the wheel delta times kWheelStep, clamped between the negative inset
        // and the maximum offset.
        Point target { sideways ? std::clamp(offset.x + moveX * kWheelStep, -inset.left, max.x) : offset.x,
            upright ? std::clamp(offset.y + moveY * kWheelStep, -inset.top, max.y) : offset.y };
        scroll->setContentOffset(target);
        m_driver.notifyTurn();
        return true;
    }
    // The wheel event is claimed even when no scroll view moved.
    return true;
}

}
