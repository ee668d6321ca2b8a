/*
 * Parses decimals with strtod_l in one cached "C" locale; the view is copied to gain a terminating
 * null.
 */
#include "platform/foundation/NumberText.h"

#include <cstdlib>
#include <string>

namespace platform {

locale_t cLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

double decimalToDouble(std::string_view text)
{
    std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, cLocale());
}

}
