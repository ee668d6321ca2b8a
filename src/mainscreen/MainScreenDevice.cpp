/*
 * Answers each device question by forwarding it: form factor and free memory go to the
 * controller's static functions, while orientation and connection go to the held controller's
 * window and network monitor.
 */
#include "mainscreen/MainScreenDevice.h"

#include "mainscreen/LumorandeViewController.h"

bool MainScreenDevice::isPad() const
{
    return LumorandeViewController::isPad();
}

bool MainScreenDevice::isLandscape() const
{
    return m_c.screenWindow().isOrientationLandscape();
}

bool MainScreenDevice::isDeviceConnected() const
{
    return m_c.networkMonitor().isConnected();
}

unsigned MainScreenDevice::memoryAvailable() const
{
    return LumorandeViewController::memoryAvailable();
}
