#pragma once

// Fresh identifiers in the standard text form: 36 characters, upper-case hexadecimal in
// groups 8-4-4-4-12 (random, version 4).

#include <string>

namespace platform {

std::string makeUUIDString();

}
