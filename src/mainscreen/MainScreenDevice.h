#pragma once

// MainScreenDevice: how the device stands (ScreenDevice.h), played once for every feature
// that takes it: the form factor, the window's orientation, the network monitor's
// connection and the memory left, each asked of the controller when a feature wants it.

#include "screen/ScreenDevice.h"

class LumorandeViewController;

class MainScreenDevice final : public ScreenDevice {
public:
    explicit MainScreenDevice(const LumorandeViewController& controller) : m_c(controller) { }

    bool isPad() const override;
    bool isLandscape() const override;
    bool isDeviceConnected() const override;
    unsigned memoryAvailable() const override;

private:
    const LumorandeViewController& m_c;
};
