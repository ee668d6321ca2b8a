#pragma once

// Invariants that must hold in every build. A broken one is a bug, not an error to report:
// the process stops at once with the place and what failed, before anything is written on
// the strength of a wrong state.
//   VERIFY(condition)          the condition holds.
//   MUST(result)               a Result that cannot fail here; yields its value.
//   VERIFY_MAIN_THREAD()       debug builds only: interface code runs on the main thread.

#include <string_view>

namespace platform {

// The place defaults to the caller's (the builtins work in GCC and Clang alike).
[[noreturn]] void failedInvariant(std::string_view what, std::string_view detail, const char* file = __builtin_FILE(),
    int line = __builtin_LINE(), const char* function = __builtin_FUNCTION());
}

#define VERIFY(condition)                                              \
    do {                                                               \
        if (!(condition)) [[unlikely]]                                 \
            ::platform::failedInvariant("VERIFY(" #condition ")", {}); \
    } while (false)

#define MUST(expression)                                                                                      \
    ({                                                                                                        \
        auto _mustResult = (expression);                                                                      \
        if (!_mustResult.ok()) [[unlikely]]                                                                   \
            ::platform::failedInvariant("MUST(" #expression ")", _mustResult.error().localizedDescription()); \
        std::move(_mustResult).value();                                                                       \
    })

#ifdef NDEBUG
#define VERIFY_MAIN_THREAD() \
    do {                     \
    } while (false)
#else
#include "platform/foundation/RunLoop.h"
#define VERIFY_MAIN_THREAD()                                                                   \
    do {                                                                                       \
        if (!::platform::RunLoop::isMainThread()) [[unlikely]]                                 \
            ::platform::failedInvariant("VERIFY_MAIN_THREAD()", "called off the main thread"); \
    } while (false)
#endif
