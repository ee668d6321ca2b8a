// Read-aloud as a person starts it: from a real click (given to the X server through
// XTest) on the document's Say button in the application's window to the first sound
// written to the sound device, for a document of 2,000 characters, beside how soon the
// synthesiser's own command line (`espeak-ng --stdout`) hands over its first sound for the
// same text. Each reading is stopped by the speech bar's key (Ctrl+Shift+S) and the window
// left to settle before the next press. The run's first press, the first use of the speech
// service (started by the launch, but with no platform session yet), is reported apart
// (first_press_ms); the rounds after it are judged.
//
// Where the time goes, per round (medians): the press handled (the reading under way at
// the end of the loop's turn that took the click), the service's answer (the sound's
// player made) and the first write.
//
// Goal: the first sound within 60 ms of the press.
#include "ReadAloudBenchSupport.h"
#include "WindowBenchSupport.h"

#include "support/gui/XTestInput.h"

#include "speech/AudioStreamer.h"
#include "speech/ReadAloud.h"

#include "platform/audio/AudioSink.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"

#include <atomic>
#include <cstdio>
#include <optional>

namespace {

using bench::SteadyClock;

constexpr double kFirstSoundBudgetSeconds = 0.060;
constexpr int kRounds = 15;

// The recording sink, with the time of the first write it was given since it was armed.
struct FirstWrite {
    std::atomic<SteadyClock::rep> at { 0 };
    std::shared_ptr<platform::audio::RecordingSink::Record> record = std::make_shared<platform::audio::RecordingSink::Record>();

    void arm() { at = 0; }
    std::optional<SteadyClock::time_point> time() const
    {
        const auto ticks = at.load();
        return ticks ? std::optional(SteadyClock::time_point(SteadyClock::duration(ticks))) : std::nullopt;
    }
};

class StampingSink final : public platform::audio::AudioSink {
public:
    explicit StampingSink(std::shared_ptr<FirstWrite> first) : m_first(std::move(first)), m_recording(m_first->record) { }
    platform::Result<void> open(std::uint32_t sampleRate, std::uint32_t channels) override
    {
        return m_recording.open(sampleRate, channels);
    }
    platform::Result<void> write(const std::int16_t* samples, std::size_t frames) override
    {
        SteadyClock::rep none = 0;
        m_first->at.compare_exchange_strong(none, SteadyClock::now().time_since_epoch().count());
        return m_recording.write(samples, frames);
    }
    void discard() override { m_recording.discard(); }
    void close() override { m_recording.close(); }

private:
    std::shared_ptr<FirstWrite> m_first;
    platform::audio::RecordingSink m_recording;
};

// One press: seconds from it to the press handled, to the sound's player made and to the
// first write.
struct Press {
    double handled { 0 };
    double answered { 0 };
    double firstWrite { 0 };
};

class Reader {
public:
    Reader(bench::ShownApplication& app, std::shared_ptr<FirstWrite> first) : m_app(app), m_first(std::move(first))
    {
        m_observer = app.backend->runLoop().addTurnObserver([this] { noteTurn(); });
    }
    ~Reader() { m_app.backend->runLoop().removeTurnObserver(m_observer); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Clicks the Say button and waits for the first sound; nothing when none came.
    std::optional<Press> press(const platform::View& button)
    {
        m_first->arm();
        m_handled.reset();
        m_answered.reset();
        guitest::moveMouse(*m_app.shown, centre(button));
        m_app.pause(0.05);
        m_pressed = SteadyClock::now();
        guitest::click();
        const bool sounded = m_app.waitFor([&] { return m_first->time().has_value() && m_answered.has_value(); }, 60);
        const auto pressed = *m_pressed;
        m_pressed.reset();
        if (!sounded || !m_handled)
            return std::nullopt;
        auto since = [&](SteadyClock::time_point at) { return std::chrono::duration<double>(at - pressed).count(); };
        return Press { since(*m_handled), since(*m_answered), since(*m_first->time()) };
    }

    // Stops the reading by the speech bar's key and waits until the bar is gone, nothing
    // plays and the window is still.
    bool stop(const platform::View& bar)
    {
        guitest::focusKeyboard(*m_app.shown);
        guitest::pressKeys({ "Control_L", "Shift_L", "s" });
        const bool stopped
            = m_app.waitFor([&] { return !readAloud().isSpeaking() && !readAloud().currentStreamer() && bar.frame().maxY() <= 0; }, 30);
        m_app.settle();
        return stopped;
    }

    ReadAloud& readAloud() { return m_app.screen->readAloud(); }

private:
    platform::Point centre(const platform::View& view)
    {
        const platform::Rect frame = view.convertRectToView(view.bounds(), nullptr);
        return { frame.midX(), frame.midY() };
    }

    void noteTurn()
    {
        if (!m_pressed)
            return;
        if (!m_handled && readAloud().isSpeaking())
            m_handled = SteadyClock::now();
        if (!m_answered && readAloud().currentStreamer())
            m_answered = SteadyClock::now();
    }

    bench::ShownApplication& m_app;
    std::shared_ptr<FirstWrite> m_first;
    platform::gtk::RunLoopGLib::ObserverId m_observer { 0 };
    std::optional<SteadyClock::time_point> m_pressed;
    std::optional<SteadyClock::time_point> m_handled;
    std::optional<SteadyClock::time_point> m_answered;
};

void PressToFirstSound(benchmark::State& state)
{
    if (!bench::BenchDisplay::open()) {
        state.SkipWithError("no X server could be started");
        return;
    }
    // Installed before the application starts, so that every player it makes writes here.
    auto first = std::make_shared<FirstWrite>();
    platform::audio::setOutputSinkFactory([first] { return std::make_unique<StampingSink>(first); });
    // A later start, as most are: no first-run welcome speaks between the rounds, and the
    // first press is the first read the speech service is asked for.
    bench::ShownApplication app([] { platform::UserDefaults::standard().set("AlreadyRan", true); });
    auto document = app.screen ? app.named<platform::TextView>("scribelContentTextView") : nullptr;
    auto say = app.screen ? app.named<platform::Button>("scribelReadAloudButton") : nullptr;
    auto bar = app.screen ? app.named("speechToolbar") : nullptr;
    if (!app.ready || !document || !say || !bar) {
        state.SkipWithError("the window did not show the document and its Say button");
        return;
    }
    Reader reader(app, first);
    // The document holds the text, read from its start.
    const std::string text = bench::twoThousandCharacters();
    bool placed = false;
    platform::RunLoop::main()->post([&] {
        document->setText(text);
        document->setSelectedRange({ 0, 0 });
        placed = true;
    });
    app.waitFor([&] { return placed; });
    app.settle();

    const int rounds = bench::quick() ? 1 : kRounds;
    std::vector<double> handled, answered, sounds;
    std::optional<Press> firstPress;
    bool lost = false;
    for (auto _ : state) {
        firstPress = reader.press(*say);
        lost = !firstPress || !reader.stop(*bar);
        for (int round = 0; round < rounds && !lost; ++round) {
            auto timed = reader.press(*say);
            lost = !timed || !reader.stop(*bar);
            if (lost)
                break;
            handled.push_back(timed->handled);
            answered.push_back(timed->answered);
            sounds.push_back(timed->firstWrite);
        }
    }
    platform::audio::setOutputSinkFactory({});
    if (lost) {
        state.SkipWithError("a press on the Say button made no sound, or the reading did not stop");
        return;
    }
    state.counters["rounds"] = double(sounds.size());
    state.counters["first_press_ms"] = firstPress->firstWrite * 1000;
    state.counters["median_ms"] = bench::percentile(sounds, 0.5) * 1000;
    state.counters["p95_ms"] = bench::percentile(sounds, 0.95) * 1000;
    state.counters["handled_median_ms"] = bench::percentile(handled, 0.5) * 1000;
    state.counters["answered_median_ms"] = bench::percentile(answered, 0.5) * 1000;
}

void EspeakNgFirstSound(benchmark::State& state)
{
    const std::string text = bench::twoThousandCharacters();
    std::vector<double> sounds;
    for (auto _ : state) {
        for (int round = 0; round < (bench::quick() ? 1 : kRounds); ++round) {
            auto seconds = bench::espeakFirstSound(text);
            if (!seconds) {
                state.SkipWithError("espeak-ng --stdout gave no sound (is espeak-ng installed?)");
                return;
            }
            sounds.push_back(*seconds);
        }
    }
    state.counters["median_ms"] = bench::percentile(sounds, 0.5) * 1000;
    state.counters["p95_ms"] = bench::percentile(sounds, 0.95) * 1000;
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("PressToFirstSound", PressToFirstSound)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("EspeakNgFirstSound", EspeakNgFirstSound)->Iterations(1)->Unit(benchmark::kMillisecond);
}

const std::vector<bench::Goal> kGoals {
    { "PressToFirstSound/iterations:1", "median_ms", bench::GoalKind::Counter, kFirstSoundBudgetSeconds * 1000,
        "press to first sound, median <= 60 ms" },
    { "PressToFirstSound/iterations:1", "p95_ms", bench::GoalKind::Counter, kFirstSoundBudgetSeconds * 1000,
        "press to first sound, p95 <= 60 ms" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
