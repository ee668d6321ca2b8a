#include "platform/ui/Device.h"

namespace platform {

Device& Device::current()
{
    static Device device;
    return device;
}

void Device::reset()
{
    *this = Device();
}

}
