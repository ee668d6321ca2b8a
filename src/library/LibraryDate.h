#pragma once

// Dates in the library file are text, "yyyy/MM/dd HH:mm" in local time, always with
// Gregorian years and ASCII digits whatever the user's locale, so a file written under
// one locale reads back under any other.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace library {

// "yyyy/MM/dd HH:mm" (seconds dropped).
std::string formatLibraryDate(platform::Date);
// "yyyy/MM/dd", as the history table kept it.
std::string formatLibraryDay(platform::Date);
// Reads "yyyy/MM/dd HH:mm"; anything else, or a date that does not exist, is absent.
std::optional<platform::Date> parseLibraryDate(std::string_view);

}
