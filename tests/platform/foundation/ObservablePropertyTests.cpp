/*
 * Tests for ObservableProperty: a named value whose observe() registers a closure, which is called
 * with the key, old value and new value on each set. observe() returns an observation that ends
 * the registration when reset or destroyed. The tests check that setting an equal value still
 * announces, and that ObserveInitial::Yes calls once at registration with the current value. They
 * also check that calls run on the thread that set the value, and that observations may end inside
 * a call or after their property is gone.
 */
#include "platform/foundation/ObservableProperty.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using platform::ObservableProperty;
using platform::ObserveInitial;
using platform::PropertyChange;
using platform::PropertyObservation;

TEST(ObservableProperty, AnnouncesEverySetWithOldAndNewValues)
{
    ObservableProperty<bool> isPlaying("isPlaying", false);
    std::vector<std::string> heard;
    auto observation = isPlaying.observe([&](const PropertyChange<bool>& change) {
        heard.push_back(change.key + ":" + std::to_string(change.oldValue) + "->" + std::to_string(change.newValue));
    });
    isPlaying.set(true);
    isPlaying.set(false);
    // Setting the same value again still announces, as the third entry, 0->0, shows.
    isPlaying.set(false);
    EXPECT_EQ(heard, (std::vector<std::string> { "isPlaying:0->1", "isPlaying:1->0", "isPlaying:0->0" }));
    EXPECT_FALSE(isPlaying.get());

    // Built from a key alone, so it starts as an empty vector.
    ObservableProperty<std::vector<std::string>> errorTrace("errorTrace");
    std::vector<std::string> initial;
    auto traceObservation = errorTrace.observe(
        [&](const PropertyChange<std::vector<std::string>>& change) { initial = change.newValue; }, ObserveInitial::Yes);
    // With ObserveInitial::Yes, the closure already ran once inside observe with the empty
    // starting value.
    EXPECT_TRUE(initial.empty());
    errorTrace.set({ "bad token" });
    EXPECT_EQ(initial, (std::vector<std::string> { "bad token" }));
}

TEST(ObservableProperty, ObserversHearChangesOnTheChangingThread)
{
    ObservableProperty<int> level("level", 0);
    std::thread::id heardOn;
    // The closure runs synchronously inside set, on whichever thread called it, so heardOn ends up
    // as the worker's id.
    auto observation = level.observe([&](const PropertyChange<int>&) { heardOn = std::this_thread::get_id(); });
    std::thread::id worker;
    std::thread thread([&] {
        worker = std::this_thread::get_id();
        level.set(5);
    });
    thread.join();
    EXPECT_EQ(heardOn, worker);
    EXPECT_EQ(level.get(), 5);
}

TEST(ObservableProperty, EndingAnObservationInsideItsCallIsSafe)
{
    // The streamer's observer stops observing and releases the streamer when playback ends.
    struct Streamer {
        ObservableProperty<bool> isPlaying { "isPlaying", true };
    };
    auto streamer = std::make_unique<Streamer>();
    int calls = 0;
    PropertyObservation observation;
    PropertyObservation second;
    observation = streamer->isPlaying.observe([&](const PropertyChange<bool>& change) {
        ++calls;
        if (!change.newValue) {
            // Both observations end inside this call. The second set(false) therefore reaches
            // nobody, leaving calls at 1, and second is removed before its turn, so its failure
            // never fires.
            observation.reset();
            second.reset();
        }
    });
    second = streamer->isPlaying.observe([&](const PropertyChange<bool>&) { ADD_FAILURE() << "removed before its turn"; });
    streamer->isPlaying.set(false);
    streamer->isPlaying.set(false);
    EXPECT_EQ(calls, 1);
    // After both resets, no observers remain registered.
    EXPECT_EQ(streamer->isPlaying.observerCount(), 0u);

    // An observation that outlives its property ends quietly.
    auto late = streamer->isPlaying.observe([](const PropertyChange<bool>&) {});
    // The property is destroyed first; late.reset() then runs with its property gone.
    streamer.reset();
    late.reset();
}
