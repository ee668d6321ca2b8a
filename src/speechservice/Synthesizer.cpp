/*
 * One worker thread takes jobs from a queue guarded by m_mutex. For each job it sets the voice,
 * prepares an MP3 encoder and calls the synthesiser, whose callback encodes each piece of samples
 * and appends it to the job's sound. The callback reaches the running job through a thread-local
 * pointer set only around that call. A process-wide atomic flag lets stop end a synthesis already
 * in progress.
 */
#include "speechservice/Synthesizer.h"

#include "speechservice/EncoderDelayFrame.h"

#include "platform/foundation/Text.h"

#include <espeak-ng/speak_lib.h>
#include <lame/lame.h>

#include <atomic>
#include <vector>

namespace speechservice {

namespace {

// Milliseconds of sound per synthesiser callback: short pieces reach listeners soon.
constexpr int kPieceMilliseconds = 100;

// What the synthesiser's callback needs of the running job; only the worker thread
// touches it.
struct Encoding {
    lame_t encoder { nullptr };
    Sound* sound { nullptr };
    std::vector<unsigned char> buffer;
    bool failed { false };
    const std::atomic<bool>* stopping { nullptr };
};
thread_local Encoding* currentEncoding = nullptr;
std::atomic<bool> stoppingFlag { false };

// Returning 1 tells the synthesiser to abort and 0 to go on. It aborts when no job is set, when
// stopping, or after an encoding or append failure.
int synthCallback(short* samples, int count, espeak_EVENT*)
{
    Encoding* encoding = currentEncoding;
    if (!encoding)
        return 1;
    if (stoppingFlag || encoding->failed)
        return 1;
    if (!samples || count <= 0)
        return 0;
    // Room for the encoder's worst case of 1.25 bytes a sample plus 7200: 1000 samples need 8450
    // bytes. The buffer only grows, so later pieces reuse it.
    std::size_t needed = std::size_t(count) * 5 / 4 + 7200;
    if (encoding->buffer.size() < needed)
        encoding->buffer.resize(needed);
    int written = lame_encode_buffer(encoding->encoder, samples, samples, count, encoding->buffer.data(), int(encoding->buffer.size()));
    if (written < 0) {
        encoding->failed = true;
        return 1;
    }
    if (!encoding->sound->append(std::string_view(reinterpret_cast<const char*>(encoding->buffer.data()), std::size_t(written)))) {
        // Nobody listens any more: stop making it.
        encoding->failed = true;
        return 1;
    }
    return 0;
}

}

Synthesizer::Synthesizer() = default;

Synthesizer::~Synthesizer()
{
    stop();
}

platform::Result<void> Synthesizer::start()
{
    m_sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kPieceMilliseconds, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (m_sampleRate <= 0)
        return platform::Error::withDescription("the speech synthesiser's voices could not be loaded");
    espeak_SetSynthCallback(synthCallback);
    if (espeak_SetVoiceByName("en-us") != EE_OK)
        return platform::Error::withDescription("the speech synthesiser has no English voice");
    stoppingFlag = false;
    m_worker = std::thread([this] { run(); });
    return platform::Ok {};
}

bool Synthesizer::enqueue(std::shared_ptr<Sound> sound, std::string text, VoiceChoice voice)
{
    std::lock_guard lock(m_mutex);
    // A stopped synthesiser takes no more jobs either.
    if (m_stopping || m_jobs.size() >= kMaxWaitingJobs)
        return false;
    m_jobs.push_back({ std::move(sound), std::move(text), std::move(voice) });
    m_wake.notify_one();
    return true;
}

void Synthesizer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
        stoppingFlag = true;
        // Each waiting sound is finished as failed so that its listeners stop waiting.
        for (auto& job : m_jobs)
            job.sound->finish(false);
        m_jobs.clear();
        m_wake.notify_all();
    }
    // The join happens outside the lock, since the worker needs m_mutex to see m_stopping. The
    // synthesiser is terminated only after the worker that uses it has ended.
    if (m_worker.joinable()) {
        m_worker.join();
        espeak_Terminate();
    }
}

void Synthesizer::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
            // Jobs still queued at stop were already finished by stop, so they are left.
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        make(job);
    }
}

void Synthesizer::make(Job& job)
{
    // A sound that every listener left before its making began is ended as failed without
    // synthesis.
    if (job.sound->isAbandoned()) {
        job.sound->finish(false);
        return;
    }
    // An unknown voice name falls back to American English.
    if (espeak_SetVoiceByName(job.voice.voiceName.c_str()) != EE_OK)
        (void)espeak_SetVoiceByName("en-us");
    espeak_SetParameter(espeakRATE, job.voice.wordsPerMinute, 0);

    Encoding encoding;
    encoding.encoder = lame_init();
    encoding.sound = job.sound.get();
    if (!encoding.encoder) {
        job.sound->finish(false);
        return;
    }
    lame_set_in_samplerate(encoding.encoder, m_sampleRate);
    lame_set_num_channels(encoding.encoder, 1);
    lame_set_mode(encoding.encoder, MONO);
    lame_set_brate(encoding.encoder, kMP3BitRate);
    lame_set_quality(encoding.encoder, 5);
    // A stream of frames sent as they are made: no tag frame to rewrite at the end, no ID3
    // tag. It opens on a frame that says how much silence the encoder puts in front, so
    // that the player starts at the voice.
    lame_set_bWriteVbrTag(encoding.encoder, 0);
    lame_set_write_id3tag_automatic(encoding.encoder, 0);
    // The encoder-delay frame goes first. A failure to set up the encoder, or to append that
    // frame, ends the sound as failed before any speech.
    if (lame_init_params(encoding.encoder) < 0
        || !job.sound->append(encoderDelayFrame(m_sampleRate, lame_get_encoder_delay(encoding.encoder), get_lame_very_short_version()))) {
        lame_close(encoding.encoder);
        job.sound->finish(false);
        return;
    }

    const std::string text = plainText(job.text);
    currentEncoding = &encoding;
    espeak_ERROR status
        = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
    currentEncoding = nullptr;

    // A stop during synthesis counts as failure, whatever the status.
    bool succeeded = status == EE_OK && !encoding.failed && !stoppingFlag;
    if (succeeded) {
        // 7200 bytes is the room the encoder's flush may need for its last frames.
        encoding.buffer.resize(7200);
        int written = lame_encode_flush(encoding.encoder, encoding.buffer.data(), int(encoding.buffer.size()));
        succeeded = written >= 0
            && job.sound->append(std::string_view(reinterpret_cast<const char*>(encoding.buffer.data()), std::size_t(written)));
    }
    lame_close(encoding.encoder);
    job.sound->finish(succeeded);
}

std::string Synthesizer::plainText(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        char32_t c = platform::text::decodeNext(bytes, offset);
        // The replacement character, control characters other than newline and tab, and DEL all
        // become spaces, so "a\x01b" reaches the synthesiser as "a b".
        if (c == platform::text::kReplacementCharacter || (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            c = ' ';
        platform::text::appendUTF8(text, c);
    }
    return text;
}

}
