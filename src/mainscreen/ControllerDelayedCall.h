#pragma once

// Delayed work on the controller: after `delay` seconds on the main loop `work` runs with
// the controller, if the controller still exists then. The call is keyed by the controller,
// `selector` and `argument`, so RunLoop::cancelPrevious withdraws it as it does any
// delayed call.

#include "mainscreen/LumorandeViewController.h"

#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>
#include <string>

inline void afterDelay(LumorandeViewController& controller, double delay, std::string selector, platform::Value argument,
    std::function<void(LumorandeViewController&)> work)
{
    std::weak_ptr<LumorandeViewController> weak = controller.sharedAs<LumorandeViewController>();
    platform::RunLoop::main()->performAfter(delay, weak, std::move(selector), std::move(argument), [weak, work = std::move(work)] {
        if (auto self = weak.lock())
            work(*self);
    });
}

inline void afterDelay(
    LumorandeViewController& controller, double delay, std::string selector, std::function<void(LumorandeViewController&)> work)
{
    afterDelay(controller, delay, std::move(selector), platform::Value(), std::move(work));
}
