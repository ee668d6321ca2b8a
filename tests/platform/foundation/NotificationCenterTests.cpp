/*
 * Tests for the notification center: observers registered by name, by name and sender, or for
 * every name, the order in which they hear posts, and how the token returned by addObserver ends
 * observation. Each test creates its own center, registers closures that record what they hear
 * into local vectors or counters, posts, and compares the record. Later tests remove or add
 * observers from inside a delivery, and remove one from another thread while its call is still
 * running.
 */
#include "platform/foundation/NotificationCenter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

using platform::Dictionary;
using platform::Notification;
using platform::NotificationCenter;
using platform::ObserverToken;
using platform::Value;

TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder)
{
    auto center = NotificationCenter::create();
    auto monitorA = std::make_shared<int>(1);
    auto monitorB = std::make_shared<int>(2);
    std::vector<std::string> heard;

    // Registered with no sender, so it hears posts of this name from any sender; the nested
    // conditional records which monitor posted.
    auto any = center->addObserver("kNetworkReachabilityChangedNotification", [&](const Notification& n) {
        heard.push_back(n.object == monitorA.get() ? "any:A" : n.object == monitorB.get() ? "any:B" : "any:none");
    });
    // Bound to monitorA through a weak pointer, so only posts whose sender is monitorA reach it;
    // senderAs<int> hands back the sender typed, and its value 1 identifies monitorA.
    auto onlyA = center->addObserver("kNetworkReachabilityChangedNotification", std::weak_ptr<const void>(monitorA),
        [&](const Notification& n) { heard.push_back("A:" + std::to_string(*n.senderAs<int>())); });
    // An empty name registers for every notification, whatever its name.
    auto everything = center->addObserver("", [&](const Notification& n) { heard.push_back("all:" + n.name); });

    center->post("kNetworkReachabilityChangedNotification", std::shared_ptr<const void>(monitorA));
    // The sender may be given as a shared pointer, as above, or as a raw pointer, as here.
    center->post("kNetworkReachabilityChangedNotification", monitorB.get());
    center->post("TapAndHoldNotification", nullptr, Dictionary { { "x", Value(10.0) }, { "y", Value(20.0) } });
    // Within one post, observers run in registration order: any, then onlyA, then everything. The
    // post from monitorB skips onlyA. The third post reaches only everything, because the other
    // two observers named a different notification.
    EXPECT_EQ(heard,
        (std::vector<std::string> { "any:A", "A:1", "all:kNetworkReachabilityChangedNotification", "any:B",
            "all:kNetworkReachabilityChangedNotification", "all:TapAndHoldNotification" }));

    Dictionary received;
    // Registered after the earlier posts, so it hears only the one below; userInfo carries the
    // dictionary passed to post.
    auto hold = center->addObserver("TapAndHoldNotification", [&](const Notification& n) { received = n.userInfo; });
    center->post("TapAndHoldNotification", nullptr, Dictionary { { "x", Value(3.0) } });
    EXPECT_EQ(received.at("x"), Value(3.0));
}

TEST(NotificationCenter, SenderObserverIgnoresAnotherObjectAtTheSameAddress)
{
    auto center = NotificationCenter::create();
    int calls = 0;
    auto sender = std::make_shared<int>(7);
    const void* address = sender.get();
    auto token = center->addObserver("changed", std::weak_ptr<const void>(sender), [&](const Notification&) { ++calls; });
    // While sender is alive, its raw address matches the weak pointer, so the observer is called
    // once.
    center->post("changed", address);
    EXPECT_EQ(calls, 1);
    sender.reset();
    // Whatever now lives at that address is not the sender the observer asked for.
    center->post("changed", address);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, TokensEndObservationWhenDestroyedOrRemoved)
{
    auto center = NotificationCenter::create();
    int calls = 0;
    {
        auto token = center->addObserver("n", [&](const Notification&) { ++calls; });
        center->post("n");
        // Moving the token carries the registration over to moved. The observer therefore still
        // hears the second post, giving two calls.
        ObserverToken moved = std::move(token);
        // The moved-from token's state is what this checks.
        EXPECT_FALSE(token.isActive()); // NOLINT(bugprone-use-after-move)
        center->post("n");
    }
    // Leaving the scope destroyed moved, which ended the observation, so calls stays at 2.
    center->post("n");
    EXPECT_EQ(calls, 2);

    auto token = center->addObserver("n", [&](const Notification&) { ++calls; });
    center->removeObserver(token);
    center->post("n");
    EXPECT_EQ(calls, 2);

    // A token that outlives its center does nothing when it goes.
    auto other = NotificationCenter::create();
    auto late = other->addObserver("n", [](const Notification&) {});
    // The center is released before the token, which is the order this case covers.
    other.reset();
    late.reset();
}

TEST(NotificationCenter, RemovingDuringDeliveryIsSafe)
{
    auto center = NotificationCenter::create();
    std::vector<std::string> heard;
    ObserverToken first, second, third, added;
    first = center->addObserver("n", [&](const Notification&) {
        heard.push_back("first");
        // The first post removes this observer itself, so it is absent on the second post. It also
        // removes second before second's turn, so second is never heard.
        first.reset(); // itself
        second.reset(); // one not yet called
    });
    second = center->addObserver("n", [&](const Notification&) { heard.push_back("second"); });
    // Each time third runs, it assigns added again. That drops the previous inner registration, so
    // each post of n hears inner exactly once.
    third = center->addObserver("n", [&](const Notification&) {
        heard.push_back("third");
        // Registering and posting from inside a delivery.
        added = center->addObserver("inner", [&](const Notification&) { heard.push_back("inner"); });
        center->post("inner");
    });
    center->post("n");
    center->post("n");
    EXPECT_EQ(heard, (std::vector<std::string> { "first", "third", "inner", "third", "inner" }));
}

TEST(NotificationCenter, RemovalFromAnotherThreadWaitsForARunningCall)
{
    auto center = NotificationCenter::create();
    std::promise<void> entered;
    std::promise<void> release;
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> callReturned { false };
    // The token lives on the heap so the remover thread can destroy it with reset while the poster
    // thread is inside the observer.
    auto token = std::make_unique<ObserverToken>(center->addObserver("n", [&](const Notification&) {
        entered.set_value();
        releaseFuture.wait();
        callReturned = true;
    }));
    std::thread poster([&] { center->post("n"); });
    // Blocks until the observer is running on the poster thread, so the removal below begins
    // during a call.
    entered.get_future().wait();

    std::atomic<bool> removed { false };
    // The center must keep this reset from returning until the observer has returned;
    // callReturned, read right after, checks that.
    std::thread remover([&] {
        token.reset();
        removed = true;
        EXPECT_TRUE(callReturned) << "the removal returned while the observer still ran";
    });
    release.set_value();
    remover.join();
    poster.join();
    EXPECT_TRUE(removed);
}
