/*
 * Keeps an ordered list of titled segments, each with its own enabled flag, and one selected index
 * or kNoSegment. Inserting and removing segments shift the selected index so it stays on the same
 * segment. Changes made from code only mark the control for redrawing. A tap, found by segmentAt
 * over equal-width segments, is the only path that sends value-changed.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/Event.h"

namespace platform {

SegmentedControl::SegmentedControl(std::vector<std::string> titles, Rect frame) : Control(frame)
{
    for (auto& title : titles)
        m_segments.push_back({ std::move(title), true });
}

void SegmentedControl::insertSegment(std::string title, std::size_t index)
{
    // An index past the end appends. The selection shifts to stay on its segment: selected 2 with
    // an insert at 1 becomes 3. kNoSegment (-1) is never at or above the index, so no selection
    // stays none.
    index = std::min(index, m_segments.size());
    m_segments.insert(m_segments.begin() + static_cast<std::ptrdiff_t>(index), { std::move(title), true });
    if (m_selected >= static_cast<int>(index))
        ++m_selected;
    setNeedsDisplay();
}

void SegmentedControl::removeSegment(std::size_t index)
{
    if (index >= m_segments.size())
        return;
    m_segments.erase(m_segments.begin() + static_cast<std::ptrdiff_t>(index));
    // Removing the selected segment clears the selection; removing one before it moves the index
    // down by one.
    if (m_selected == static_cast<int>(index))
        m_selected = kNoSegment;
    else if (m_selected > static_cast<int>(index))
        --m_selected;
    setNeedsDisplay();
}

std::string SegmentedControl::titleForSegment(std::size_t index) const
{
    return index < m_segments.size() ? m_segments[index].title : std::string();
}

// A changed title or state is drawn at once: a counter shown in a segment changes while
// nothing else on screen does.
void SegmentedControl::setTitle(std::string title, std::size_t index)
{
    if (index >= m_segments.size() || m_segments[index].title == title)
        return;
    m_segments[index].title = std::move(title);
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegment(std::size_t index) const
{
    return index < m_segments.size() && m_segments[index].enabled;
}

void SegmentedControl::setEnabled(bool enabled, std::size_t index)
{
    if (index >= m_segments.size() || m_segments[index].enabled == enabled)
        return;
    m_segments[index].enabled = enabled;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // The control redraws on every call, even when the index does not change.
    m_selected = (index >= 0 && index < static_cast<int>(m_segments.size())) ? index : kNoSegment;
    setNeedsDisplay();
}

int SegmentedControl::segmentAt(Point point) const
{
    if (m_segments.empty() || !bounds().contains(point))
        return kNoSegment;
    double width = bounds().width() / static_cast<double>(m_segments.size());
    // All segments have the same width. With width 300 and three segments each is 100 wide, so a
    // point 250 from the left edge gives index 2. The min keeps a point on the right edge in the
    // last segment.
    int index = static_cast<int>((point.x - bounds().minX()) / width);
    return std::min(index, static_cast<int>(m_segments.size()) - 1);
}

void SegmentedControl::touchesEnded(const TouchSet& touches, const Event& event)
{
    Control::touchesEnded(touches, event);
    if (touches.empty())
        return;
    int index = segmentAt(touches.front()->locationInView(this));
    // Only the first touch counts. A disabled segment or a point outside the control does nothing.
    if (index == kNoSegment || !m_segments[static_cast<std::size_t>(index)].enabled)
        return;
    // Tapping the segment that is already selected sends nothing unless the control is momentary,
    // which sends on every tap.
    if (index == m_selected && !m_momentary)
        return;
    // A momentary control shows the tapped segment to its action and forgets it after.
    m_selected = index;
    sendActionsForControlEvents(ControlEventValueChanged);
    if (m_momentary)
        m_selected = kNoSegment;
}

}
