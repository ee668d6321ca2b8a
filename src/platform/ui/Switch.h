#pragma once

// Switch: on or off; a tap toggles it and sends value-changed.

#include "platform/ui/Control.h"

namespace platform {

class Switch : public Control {
public:
    explicit Switch(Rect frame = {});
    bool isOn() const { return m_on; }
    // From code: no action is sent.
    void setOn(bool on, bool animated = false);

protected:
    void didTouchUpInside() override;

private:
    bool m_on { false };
};

}
