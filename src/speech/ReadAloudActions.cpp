// Read-aloud's actions, by the names the interface's controls give them.

#include "speech/ReadAloud.h"

#include "platform/ui/ActionRegistry.h"

using namespace platform;

void ReadAloud::registerActions(ActionRegistry& registry)
{
    using Method = void (ReadAloud::*)();
    static constexpr std::pair<const char*, Method> kActions[] = {
        { "pauseTTS", &ReadAloud::pauseTTS },
        { "replayTTS", &ReadAloud::replayTTS },
        { "talkContextMenu", &ReadAloud::talkContextMenu },
        { "toggleAvatar", &ReadAloud::toggleAvatar },
        { "hideSpeechToolbar", &ReadAloud::hideSpeechToolbar },
        { "cancelDownloadingMP3", &ReadAloud::cancelDownloadingMP3 },
    };
    // `this` is safe: the owner checked before each call is this feature itself.
    const std::weak_ptr<const void> owner = weak_from_this();
    for (const auto& [name, method] : kActions)
        registry.add(name, owner, [this, method = method] { (this->*method)(); });
}
