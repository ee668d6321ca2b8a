#pragma once

// Synthesizer: turns texts into MP3 sounds, one after the other, on a thread of its own
// (the speech synthesiser keeps one state for the whole process). Each job's samples are
// encoded as they come and appended to its sound, so listeners hear the start while the
// rest is still being made. A job whose sound was abandoned stops at the next piece.
//
// The text is only ever handed to the synthesiser as plain text (no markup, no phoneme
// input); bytes that are not UTF-8 and control characters become spaces.

#include "speechservice/SoundStore.h"
#include "speechservice/VoiceMap.h"

#include "platform/foundation/Result.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace speechservice {

class Synthesizer {
public:
    static constexpr std::size_t kMaxWaitingJobs = 16;
    static constexpr int kMP3BitRate = 48;

    Synthesizer();
    ~Synthesizer();
    Synthesizer(const Synthesizer&) = delete;
    Synthesizer& operator=(const Synthesizer&) = delete;

    // Loads the synthesiser's voices (the data folder it was built with) and starts the
    // worker; fails when the synthesiser cannot start.
    platform::Result<void> start();
    // Queues a job; false when too many are waiting.
    bool enqueue(std::shared_ptr<Sound> sound, std::string text, VoiceChoice voice);
    // Drops the waiting jobs, stops the running one and ends the worker.
    void stop();

    int sampleRate() const { return m_sampleRate; }

    // The text as the synthesiser gets it.
    static std::string plainText(std::string_view bytes);

private:
    struct Job {
        std::shared_ptr<Sound> sound;
        std::string text;
        VoiceChoice voice;
    };
    void run();
    void make(Job& job);

    int m_sampleRate { 0 };
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping { false };
};

}
