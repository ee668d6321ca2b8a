#pragma once

// SegmentedControl: a row of titled segments, one of which (or none: -1) is selected. A
// tap on an enabled segment selects it and sends value-changed.

#include "platform/ui/Control.h"

#include <string>
#include <vector>

namespace platform {

class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    explicit SegmentedControl(std::vector<std::string> titles = {}, Rect frame = {});

    std::size_t numberOfSegments() const { return m_segments.size(); }
    void insertSegment(std::string title, std::size_t index);
    void removeSegment(std::size_t index);
    std::string titleForSegment(std::size_t index) const;
    void setTitle(std::string title, std::size_t index);
    bool isEnabledForSegment(std::size_t index) const;
    using Control::setEnabled;
    void setEnabled(bool enabled, std::size_t index);
    // Setting it from code sends nothing; out of range means none.
    int selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary) { m_momentary = momentary; }

    // The segment under a point in the control's coordinates, or kNoSegment.
    int segmentAt(Point point) const;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

private:
    struct Segment {
        std::string title;
        bool enabled { true };
    };
    std::vector<Segment> m_segments;
    int m_selected { kNoSegment };
    bool m_momentary { false };
};

}
