// Push-to-talk's actions, by the names the talk button gives them.

#include "speech/PushToTalk.h"

#include "platform/ui/ActionRegistry.h"

using namespace platform;

void PushToTalk::registerActions(ActionRegistry& registry)
{
    // `this` is safe: the owner checked before each call is this feature itself.
    const std::weak_ptr<const void> owner = weak_from_this();
    registry.add("startASRButtonPressed", owner, [this] { startASRButtonPressed(); });
    registry.add("startButtonLifted", owner, [this] { startButtonLifted(); });
}
