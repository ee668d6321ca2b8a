#include "mainscreen/DesktopKeyCommands.h"

using namespace platform;

namespace mainscreen {

std::vector<KeyCommand> desktopKeyCommands(const DesktopKeyActions& actions)
{
    // A key without its action does nothing.
    auto run = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    return {
        { "l", KeyModifierControl, run(actions.newAddress) },
        { "f", KeyModifierControl, run(actions.findOnPage) },
        { "n", KeyModifierControl, run(actions.newDocument) },
        { "s", KeyModifierControl, run(actions.saveDocument) },
        { "p", KeyModifierControl, run(actions.printDocument) },
        { "r", KeyModifierControl, run(actions.reload) },
        { "F5", KeyModifierNone, run(actions.reload) },
        { "d", KeyModifierControl, run(actions.addBookmark) },
        { "Left", KeyModifierAlt, run(actions.back) },
        { "Right", KeyModifierAlt, run(actions.forward) },
    };
}

}
