// The texts the local speech service reads aloud: whatever a request carries after its
// connection id goes through the voice header, the choice of voice and the plain-text
// filter into the synthesiser and the MP3 encoder. Each input is made into a sound the
// way the service makes one; the sound must end, and the synthesiser must only ever see
// valid UTF-8 without control characters.

#include "FuzzInput.h"

#include "platform/foundation/Text.h"
#include "speechservice/SoundStore.h"
#include "speechservice/Synthesizer.h"
#include "speechservice/VoiceMap.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace speechservice;

namespace {

struct Service {
    Service()
    {
        char folder[] = "/tmp/tellora-speech-fuzz-XXXXXX";
        if (!::mkdtemp(folder) || !synthesizer.start().ok())
            std::abort();
        store = std::make_unique<SoundStore>(folder);
    }
    Synthesizer synthesizer;
    std::unique_ptr<SoundStore> store;
};

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Service service;
    const std::string_view message(reinterpret_cast<const char*>(data), size);

    VoiceHeader header = parseVoiceHeader(message);
    const std::string plain = Synthesizer::plainText(header.text);
    std::size_t offset = 0;
    while (offset < plain.size()) {
        char32_t c = platform::text::decodeNext(plain, offset);
        if (c == platform::text::kReplacementCharacter || (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            std::abort();
    }

    auto sound = service.store->create();
    if (!sound)
        std::abort();
    if (!service.synthesizer.enqueue(sound, std::string(header.text), chooseVoice(header.language, header.voice, header.speed)))
        std::abort();
    Sound::Progress progress;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        progress = sound->waitBeyond(progress.size, std::chrono::milliseconds(100));
        if (std::chrono::steady_clock::now() > deadline)
            std::abort(); // A text that never ends its sound.
    } while (!progress.complete);
    service.store->discard(sound);
    return 0;
}
