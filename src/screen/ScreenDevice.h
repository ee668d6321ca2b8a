#pragma once

// ScreenDevice: how the device the screen runs on stands, for any feature that lays itself out
// or goes to the network by it. The main screen plays it; a feature's fake in the tests
// plays it too.

class ScreenDevice {
public:
    virtual ~ScreenDevice() = default;

    virtual bool isPad() const = 0;
    virtual bool isLandscape() const = 0;
    // Whether any network is reachable now.
    virtual bool isDeviceConnected() const = 0;
    // Only logged around heavy work; 0 where nobody measures it.
    virtual unsigned memoryAvailable() const { return 0; }
};
