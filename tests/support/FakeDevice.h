#pragma once

// FakeDevice: how the device stands as a feature's fake gives it (ScreenDevice.h): a tablet
// in portrait with a network, each of which the test may change.

#include "screen/ScreenDevice.h"

namespace testsupport {

class FakeDevice : public ScreenDevice {
public:
    bool isPad() const override { return pad; }
    bool isLandscape() const override { return landscape; }
    bool isDeviceConnected() const override { return connected; }

    bool pad { true };
    bool landscape { false };
    bool connected { true };
};

}
