#pragma once

// Who hears that an alert or an action sheet came up or went away. A window that shows
// them as panels of its own closes a dismissed one at once, also when the program
// dismissed it outside a turn of the run loop, which asks for no new frame.

#include <cstdint>
#include <functional>

namespace platform {

class ShownPanels {
public:
    using Token = std::uint64_t;

    static Token addObserver(std::function<void()> observer);
    static void removeObserver(Token token);

    // Sent by alerts and sheets as they show or are dismissed.
    static void changed();
};

}
