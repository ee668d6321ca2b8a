/*
 * Shares one device object whose idiom, system version and model are read from and written to
 * DeviceInfo, while the orientation and the notification count live in the object itself.
 */
#include "platform/ui/Device.h"

#include "platform/foundation/DeviceInfo.h"

namespace platform {

Device& Device::current()
{
    static Device device;
    return device;
}

UserInterfaceIdiom Device::userInterfaceIdiom() const
{
    return DeviceInfo::isTablet() ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone;
}

void Device::setUserInterfaceIdiom(UserInterfaceIdiom idiom)
{
    DeviceInfo::setIdiom(idiom == UserInterfaceIdiom::Pad ? DeviceIdiom::Tablet : DeviceIdiom::Phone);
}

std::string Device::systemVersion() const
{
    return DeviceInfo::systemVersion();
}

std::string Device::model() const
{
    return DeviceInfo::model();
}

void Device::reset()
{
    // Also clears the notification count, however many begin calls were outstanding.
    m_orientation = InterfaceOrientation::Portrait;
    m_orientationNotifications = 0;
}

}
