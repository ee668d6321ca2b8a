/*
 * Prints where an invariant failed, and what, to standard error, then aborts the process.
 */
#include "platform/foundation/Assertions.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

void failedInvariant(std::string_view what, std::string_view detail, const char* file, int line, const char* function)
{
    std::fprintf(stderr, "%s:%d: %s failed in %s%s%.*s\n", file, line, std::string(what).c_str(), function, detail.empty() ? "" : ": ",
        int(detail.size()), detail.data());
    // Flushed first, since abort need not flush streams.
    std::fflush(stderr);
    std::abort();
}

}
