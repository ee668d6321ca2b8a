#include "platform/foundation/Assertions.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void failedInvariant(std::string_view what, std::string_view detail, std::source_location where)
{
    std::fprintf(stderr, "%s:%u: %s failed in %s%s%.*s\n", where.file_name(), unsigned(where.line()), std::string(what).c_str(),
        where.function_name(), detail.empty() ? "" : ": ", int(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

}
