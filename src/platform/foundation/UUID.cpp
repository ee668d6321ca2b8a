#include "platform/foundation/UUID.h"

#include <uuid/uuid.h>

namespace platform {

std::string makeUUIDString()
{
    uuid_t bytes;
    // Random (version 4) only: a time-based identifier would reveal the machine's address.
    uuid_generate_random(bytes);
    char text[37];
    uuid_unparse_upper(bytes, text);
    return std::string(text, 36);
}

}
