// Read-aloud as a person starts it: from a real click (given to the X server through
// XTest) on the document's Say button in the application's window to the first audible
// sample (at or above -40 dBFS, see ReadAloudBenchSupport.h) of the reading, for a document
// of 2,000 characters, beside how soon the synthesiser's own command line
// (`espeak-ng --stdout`) hands over its first audible sample for the same text, run right
// after each press so that both meet the machine alike. Each reading is stopped by the
// speech bar's key (Ctrl+Shift+S) and the window left to settle before the next press. The
// run's first press, the first use of the speech service (started by the launch, but with
// no platform session yet), is reported apart (first_press_ms); the rounds after it are
// judged.
//
// Where the time goes, per round (medians): the press handled (the reading under way at
// the end of the loop's turn that took the click), the service's answer (the sound's
// player made) and the write of the first audible sample.
//
// One case plays the presses into a recording sink and times the write of the first
// audible sample. The judged case plays them through the application's own sink to a
// sound server of the benchmark's own (a PulseAudio daemon with a null sink) and is timed
// at the moment the sink counts that sample as heard, past the server's buffering. The
// server's monitor is read back to confirm that a voice came out.
//
// Goal: the first audible sample heard within 1.2x the command line's, median.
#include "ReadAloudBenchSupport.h"
#include "WindowBenchSupport.h"

#include "support/audio/NullSinkServer.h"
#include "support/gui/XTestInput.h"

#include "speech/AudioStreamer.h"
#include "speech/LocalSpeechService.h"
#include "speech/ReadAloud.h"

#include "platform/audio/AudioSink.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::SteadyClock;

constexpr double kFirstSoundRatio = 1.2;
constexpr int kRounds = 15;
// The sound server's monitor is read back at this rate.
constexpr std::uint32_t kMonitorRate = 16000;

// When the first audible sample of one press was written, and heard when the sink has a
// clock of its own; the sink the reading plays through reports itself here.
struct FirstWrite {
    std::atomic<SteadyClock::rep> at { 0 };
    std::atomic<SteadyClock::rep> heardAt { 0 };
    std::shared_ptr<platform::audio::RecordingSink::Record> record = std::make_shared<platform::audio::RecordingSink::Record>();

    void arm()
    {
        std::lock_guard lock(mutex);
        at = 0;
        heardAt = 0;
        playing = nullptr;
        loudSink = nullptr;
        loudFrame = 0;
    }
    std::optional<SteadyClock::time_point> time() const { return stamped(at); }
    std::optional<SteadyClock::time_point> heard() const { return stamped(heardAt); }

    // The sink's frame `frame` is the first audible one, written now.
    void noteLoud(const platform::audio::AudioSink* sink, std::uint64_t frame)
    {
        std::lock_guard lock(mutex);
        if (at)
            return;
        at = SteadyClock::now().time_since_epoch().count();
        loudSink = sink;
        loudFrame = frame;
    }

    // Stamps the first moment the playing sink has let the first audible sample be heard.
    void lookForHeard()
    {
        std::lock_guard lock(mutex);
        if (!playing || heardAt || !at || playing != loudSink)
            return;
        if (auto position = playing->playingPosition(); position && position->heard > loudFrame)
            heardAt = SteadyClock::now().time_since_epoch().count();
    }

    std::mutex mutex;
    const platform::audio::AudioSink* playing { nullptr };
    const platform::audio::AudioSink* loudSink { nullptr };
    std::uint64_t loudFrame { 0 };

private:
    static std::optional<SteadyClock::time_point> stamped(const std::atomic<SteadyClock::rep>& ticks)
    {
        const auto value = ticks.load();
        return value ? std::optional(SteadyClock::time_point(SteadyClock::duration(value))) : std::nullopt;
    }
};

// The sink a reading plays through, stamping its first write.
class StampingSink final : public platform::audio::AudioSink {
public:
    StampingSink(std::shared_ptr<FirstWrite> first, std::unique_ptr<platform::audio::AudioSink> sink)
        : m_first(std::move(first)),
          m_sink(std::move(sink))
    {
    }
    ~StampingSink() override { leave(); }
    platform::Result<void> open(std::uint32_t sampleRate, std::uint32_t channels) override
    {
        m_channels = std::max<std::uint32_t>(channels, 1);
        m_framesWritten = 0;
        auto opened = m_sink->open(sampleRate, channels);
        if (opened) {
            std::lock_guard lock(m_first->mutex);
            m_first->playing = m_sink.get();
        }
        return opened;
    }
    platform::Result<void> write(const std::int16_t* samples, std::size_t frames) override
    {
        if (!m_first->at) {
            for (std::size_t i = 0; i < frames * m_channels; ++i) {
                if (bench::audible(samples[i])) {
                    m_first->noteLoud(m_sink.get(), m_framesWritten + i / m_channels);
                    break;
                }
            }
        }
        m_framesWritten += frames;
        return m_sink->write(samples, frames);
    }
    void discard() override { m_sink->discard(); }
    void drain() override { m_sink->drain(); }
    void close() override
    {
        leave();
        m_sink->close();
    }
    std::optional<platform::audio::PlayingPosition> playingPosition() const override { return m_sink->playingPosition(); }
    void holdWriting(bool held) override { m_sink->holdWriting(held); }
    void abandonWrite() override { m_sink->abandonWrite(); }

private:
    void leave()
    {
        std::lock_guard lock(m_first->mutex);
        if (m_first->playing == m_sink.get())
            m_first->playing = nullptr;
    }

    std::shared_ptr<FirstWrite> m_first;
    std::unique_ptr<platform::audio::AudioSink> m_sink;
    std::uint32_t m_channels { 1 };
    std::uint64_t m_framesWritten { 0 };
};

// Looks every millisecond for the first sound heard, while it lives.
class HeardWatch {
public:
    explicit HeardWatch(std::shared_ptr<FirstWrite> first) : m_first(std::move(first))
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                m_first->lookForHeard();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~HeardWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    HeardWatch(const HeardWatch&) = delete;
    HeardWatch& operator=(const HeardWatch&) = delete;

private:
    std::shared_ptr<FirstWrite> m_first;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// One press: seconds from it to the press handled, to the sound's player made, to the
// write of the first audible sample and, through a sink with a clock, to that sample heard
// and to the first loud piece read back from the sound server's monitor.
struct Press {
    double handled { 0 };
    double answered { 0 };
    double firstWrite { 0 };
    double heard { 0 };
    std::optional<double> monitorLoud;
};

class Reader {
public:
    Reader(bench::ShownApplication& app, std::shared_ptr<FirstWrite> first, const testsupport::MonitorRecorder* monitor)
        : m_app(app),
          m_first(std::move(first)),
          m_monitor(monitor)
    {
        m_observer = app.backend->runLoop().addTurnObserver([this] { noteTurn(); });
    }
    ~Reader() { m_app.backend->runLoop().removeTurnObserver(m_observer); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Clicks the Say button and waits for the first sound (heard, when a monitor listens);
    // nothing when none came.
    std::optional<Press> press(const platform::View& button)
    {
        m_first->arm();
        m_handled.reset();
        m_answered.reset();
        guitest::moveMouse(*m_app.shown, centre(button));
        m_app.pause(0.05);
        const std::size_t monitorFrom = m_monitor ? m_monitor->piecesRead() : 0;
        m_pressed = SteadyClock::now();
        guitest::click();
        const bool sounded = m_app.waitFor(
            [&] { return m_first->time().has_value() && m_answered.has_value() && (!m_monitor || m_first->heard().has_value()); }, 60);
        const auto pressed = *m_pressed;
        m_pressed.reset();
        if (!sounded || !m_handled)
            return std::nullopt;
        auto since = [&](SteadyClock::time_point at) { return std::chrono::duration<double>(at - pressed).count(); };
        Press timed { since(*m_handled), since(*m_answered), since(*m_first->time()), 0, std::nullopt };
        if (m_monitor) {
            timed.heard = since(*m_first->heard());
            // The speech may open on a little silence: a second for the voice to come out.
            if (m_app.waitFor([&] { return m_monitor->firstLoudFrom(monitorFrom).has_value(); }, 1))
                timed.monitorLoud = since(*m_monitor->firstLoudFrom(monitorFrom));
        }
        return timed;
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
    const testsupport::MonitorRecorder* m_monitor;
    platform::gtk::RunLoopGLib::ObserverId m_observer { 0 };
    std::optional<SteadyClock::time_point> m_pressed;
    std::optional<SteadyClock::time_point> m_handled;
    std::optional<SteadyClock::time_point> m_answered;
};

// The first press, the timed rounds after it and the command line's run after each.
struct Rounds {
    Press first;
    std::vector<Press> timed;
    std::vector<double> espeak;
};

// Shows the application with the document, its players playing through `sink`, and presses
// Say as many rounds as the run asks; nothing (the state skipped) when a step failed.
std::optional<Rounds> pressRounds(benchmark::State& state, const std::function<std::unique_ptr<platform::audio::AudioSink>()>& sink,
    const std::shared_ptr<FirstWrite>& first, const testsupport::MonitorRecorder* monitor)
{
    if (!bench::BenchDisplay::open()) {
        state.SkipWithError("no X server could be started");
        return std::nullopt;
    }
    // Installed before the application starts, so that every player it makes writes here.
    platform::audio::setOutputSinkFactory([first, sink] { return std::make_unique<StampingSink>(first, sink()); });
    // A later start, as most are: no first-run welcome speaks between the rounds, and the
    // first press is the first read the speech service is asked for.
    bench::ShownApplication app([] { platform::UserDefaults::standard().set("AlreadyRan", true); });
    // The speech service keeps its sounds in this application's home: it ends with it, and the
    // next case's application starts it again.
    struct ServiceStop {
        ~ServiceStop() { LocalSpeechService::shared().stop(); }
    } serviceStop;
    auto document = app.screen ? app.named<platform::TextView>("scribelContentTextView") : nullptr;
    auto say = app.screen ? app.named<platform::Button>("scribelReadAloudButton") : nullptr;
    auto bar = app.screen ? app.named("speechToolbar") : nullptr;
    if (!app.ready || !document || !say || !bar) {
        platform::audio::setOutputSinkFactory({});
        state.SkipWithError("the window did not show the document and its Say button");
        return std::nullopt;
    }
    Reader reader(app, first, monitor);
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
    Rounds done;
    bool lost = false;
    for (auto _ : state) {
        auto firstPress = reader.press(*say);
        lost = !firstPress || !reader.stop(*bar);
        if (firstPress)
            done.first = *firstPress;
        for (int round = 0; round < rounds && !lost; ++round) {
            auto timed = reader.press(*say);
            lost = !timed || !reader.stop(*bar);
            if (!lost)
                done.timed.push_back(*timed);
            auto espeak = bench::espeakFirstSound(text);
            if (!espeak) {
                platform::audio::setOutputSinkFactory({});
                state.SkipWithError("espeak-ng --stdout gave no audible sound (is espeak-ng installed?)");
                return std::nullopt;
            }
            done.espeak.push_back(*espeak);
        }
    }
    platform::audio::setOutputSinkFactory({});
    if (lost) {
        state.SkipWithError("a press on the Say button made no audible sound, or the reading did not stop");
        return std::nullopt;
    }
    return done;
}

std::vector<double> each(const std::vector<Press>& presses, double Press::*field)
{
    std::vector<double> values;
    values.reserve(presses.size());
    for (const auto& press : presses)
        values.push_back(press.*field);
    return values;
}

// The counters of every case: `field` is the moment judged.
void report(benchmark::State& state, const Rounds& rounds, double Press::*field)
{
    const auto judged = each(rounds.timed, field);
    state.counters["rounds"] = double(judged.size());
    state.counters["first_press_ms"] = rounds.first.*field * 1000;
    state.counters["median_ms"] = bench::percentile(judged, 0.5) * 1000;
    state.counters["p95_ms"] = bench::percentile(judged, 0.95) * 1000;
    state.counters["min_ms"] = bench::percentile(judged, 0) * 1000;
    state.counters["max_ms"] = bench::percentile(judged, 1) * 1000;
    state.counters["espeak_median_ms"] = bench::percentile(rounds.espeak, 0.5) * 1000;
    state.counters["espeak_p95_ms"] = bench::percentile(rounds.espeak, 0.95) * 1000;
    state.counters["espeak_min_ms"] = bench::percentile(rounds.espeak, 0) * 1000;
    state.counters["espeak_max_ms"] = bench::percentile(rounds.espeak, 1) * 1000;
    state.counters["median_ratio"] = bench::percentile(judged, 0.5) / bench::percentile(rounds.espeak, 0.5);
    state.counters["p95_ratio"] = bench::percentile(judged, 0.95) / bench::percentile(rounds.espeak, 0.95);
    state.counters["handled_median_ms"] = bench::percentile(each(rounds.timed, &Press::handled), 0.5) * 1000;
    state.counters["answered_median_ms"] = bench::percentile(each(rounds.timed, &Press::answered), 0.5) * 1000;
}

void PressToFirstSound(benchmark::State& state)
{
    auto first = std::make_shared<FirstWrite>();
    auto rounds = pressRounds(
        state, [first] { return std::make_unique<platform::audio::RecordingSink>(first->record); }, first, nullptr);
    if (rounds)
        report(state, *rounds, &Press::firstWrite);
}

// The same presses played through the application's own sink to a sound server of the
// benchmark's own (a null sink): judged at the first sound heard, as the sink counts it,
// beside the first write in the same run; the server's monitor confirms that a voice came
// out, and when it was read back.
void PressToFirstSoundHeard(benchmark::State& state)
{
    testsupport::NullSinkServer server;
    if (!server.running()) {
        state.SkipWithError("no PulseAudio daemon could be started (is the pulseaudio program installed?)");
        return;
    }
    const testsupport::PulseServerSetting useServer(server.address());
    auto functions = testsupport::soundServerFunctions(kMonitorRate);
    std::optional<testsupport::MonitorRecorder> monitor;
    if (functions)
        monitor.emplace(*functions, kMonitorRate);
    if (!monitor || !monitor->recording()) {
        state.SkipWithError("the sound server's monitor could not be read");
    } else {
        auto first = std::make_shared<FirstWrite>();
        std::optional<Rounds> rounds;
        {
            HeardWatch watch(first);
            rounds = pressRounds(
                state, [] { return platform::audio::makePulseAudioSink("Tellora"); }, first, &*monitor);
        }
        if (rounds) {
            report(state, *rounds, &Press::heard);
            state.counters["write_median_ms"] = bench::percentile(each(rounds->timed, &Press::firstWrite), 0.5) * 1000;
            std::vector<double> loud;
            for (const auto& press : rounds->timed) {
                if (press.monitorLoud)
                    loud.push_back(*press.monitorLoud);
            }
            state.counters["monitor_voiced_rounds"] = double(loud.size());
            state.counters["monitor_loud_median_ms"] = bench::percentile(loud, 0.5) * 1000;
            if (loud.size() != rounds->timed.size())
                std::fprintf(
                    stderr, "the sound server's monitor heard no voice after %zu of the presses\n", rounds->timed.size() - loud.size());
        }
    }
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("PressToFirstSound", PressToFirstSound)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PressToFirstSoundHeard", PressToFirstSoundHeard)->Iterations(1)->Unit(benchmark::kMillisecond);
}

const std::vector<bench::Goal> kGoals {
    { "PressToFirstSoundHeard/iterations:1", "median_ratio", bench::GoalKind::Counter, kFirstSoundRatio,
        "press to the first audible sample heard, median: at most 1.2x espeak-ng's command line" },
};

}

int main(int argc, char** argv)
{
    return bench::run(argc, argv, registerBenchmarks, kGoals);
}
