/*
 * Tests that registered actions run by name only while the owner they were registered with still
 * exists. An action registered for a sender type runs only when the sender is of that type. An
 * unknown name finds nothing, and the names come back sorted.
 */
#include "platform/ui/ActionRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;

TEST(ActionRegistry, ActionsRunByNameWhileTheirOwnerLivesAndOnlyForTheirKindOfSender)
{
    ActionRegistry registry;
    auto owner = std::make_shared<int>(0);
    auto otherOwner = std::make_shared<int>(0);
    std::vector<std::string> ran;
    registry.add("plain", owner, [&] { ran.emplace_back("plain"); });
    registry.addForSender<Button>("pressed", owner, [&](Button& sender) { ran.push_back("pressed " + std::to_string(sender.tag())); });
    registry.add("orphaned", otherOwner, [&] { ran.emplace_back("orphaned"); });
    // Releasing the owner leaves "orphaned" registered and callable, but calling it does nothing.
    otherOwner.reset();

    auto button = Button::create(ButtonType::Custom, Rect());
    button->setTag(7);
    const InterfaceObject fromButton { button, nullptr };
    const InterfaceObject fromSegments { std::make_shared<SegmentedControl>(std::vector<std::string> { "a" }, Rect()), nullptr };

    registry.find("plain")(fromSegments);
    registry.find("pressed")(fromButton);
    // A segmented control is not a Button, so the sender-typed action silently does nothing.
    registry.find("pressed")(fromSegments);
    registry.find("orphaned")(fromButton);
    EXPECT_EQ(ran, (std::vector<std::string> { "plain", "pressed 7" }));
    EXPECT_FALSE(registry.find("noSuchAction"));
    // Names come back in alphabetical order, and the one whose owner is gone is still among them.
    EXPECT_EQ(registry.names(), (std::vector<std::string> { "orphaned", "plain", "pressed" }));
}
