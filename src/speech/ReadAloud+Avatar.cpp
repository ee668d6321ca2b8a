// Read-aloud's avatar: its project, the switches that show and hide it, the expressions
// a touch plays, and the viseme driver that moves its mouth with the sound's level while
// speech plays. Main thread only.

#include "speech/ReadAloud.h"

#include "speech/AudioStreamer.h"

#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"

namespace {

constexpr double kHideAvatarDelay = 0.5;

// A whole number from `low` up to, not including, `low + span`.
int randomFrom(int low, int span)
{
    if (span <= 0)
        return low;
    return low + static_cast<int>(platform::random32() % static_cast<std::uint32_t>(span));
}

}

std::optional<VisemeStep> visemeForLevel(double level)
{
    if (level < 0.05)
        return std::nullopt;
    if (level <= 0.35)
        return VisemeStep { 5, static_cast<float>(level * 1.2) };
    if (level <= 0.45)
        return VisemeStep { 7, static_cast<float>(level * 1.15) };
    return VisemeStep { 8, static_cast<float>(level * 1.1) };
}

void ReadAloud::startAvatar(std::shared_ptr<MVMorphProject> project)
{
    m_prj = std::move(project);
    if (!m_prj)
        return;
    m_prj->setDelegate(std::weak_ptr<MVMorphProjectDelegate>(shared_from_this()));
    m_prj->timerStart();
    m_prj->eyesLookAt_with_and("center", 0, 0);
    m_prj->playRandomScn(-1);
    for (int round = 0; round < 40; ++round) {
        m_prj->move();
        m_prj->iteration();
    }
}

void ReadAloud::showAvatar()
{
    if (!m_prj)
        return;
    m_prj->eyesLookAt_with_and("center", 0, 0);
    m_host.setNotDone(false);
    syncVisemeTimer();
    // The face moves its mouth only for a read under way: showing it while nothing plays
    // must not mark the next read as one to cancel.
    const bool playing = m_playback.streamer && m_playback.streamer->isPlaying();
    if (!m_isTTSPaused && (playing || m_speaking)) {
        m_speaking = true;
        m_prj->setSpeaking(true);
    }
    m_prj->stopExpressions();
    // One timer serves the loop: a second show restarts it instead of adding another.
    m_host.setNotDone(true);
    syncVisemeTimer();
    m_prj->showAvatar();
}

void ReadAloud::hideAvatar()
{
    m_host.enableReadAloudButtons();
    if (m_prj)
        m_prj->stopExpressions();
    std::weak_ptr<ReadAloud> weak = weak_from_this();
    platform::RunLoop::main()->performAfter(kHideAvatarDelay, weak, "hideAvatar2", platform::Value(), [weak] {
        if (auto self = weak.lock())
            self->hideAvatar2();
    });
}

void ReadAloud::hideAvatar2()
{
    if (m_prj)
        m_prj->hideAvatar(true);
    m_host.setNotDone(false);
    syncVisemeTimer();
    m_host.enableReadAloudButtons();
}

void ReadAloud::hideAvatarAndStopTTS()
{
    m_host.enableReadAloudButtons();
    if (m_host.isAppFinishing())
        return;
    if (m_prj)
        m_prj->stopExpressions();
    std::weak_ptr<ReadAloud> weak = weak_from_this();
    platform::RunLoop::main()->performAfter(kHideAvatarDelay, weak, "hideAvatar2", platform::Value(), [weak] {
        if (auto self = weak.lock())
            self->hideAvatar2();
    });
}

void ReadAloud::toggleAvatar()
{
    if (m_prj && m_prj->isAvatarHidden())
        showAvatar();
    else
        hideAvatar();
}

void ReadAloud::playAvatarRandomEmotion(platform::Point touch)
{
    if (!m_prj || !m_prj->isAvatarDragging(touch))
        return;
    m_nexpression = (m_nexpression + 1) % 4;
    if (m_speaking)
        return;
    m_prj->stopExpressions();
    m_prj->eyesLookAt_with_and("center", 0, 0);
    switch (m_nexpression) {
    case 0:
        m_prj->playAU("happiness_1");
        break;
    case 1:
        m_prj->playAU("happiness_2");
        break;
    default: {
        const int strength = randomFrom(50, 90);
        const int duration = randomFrom(500, 1000);
        m_prj->playAU2_with_and(m_nexpression == 2 ? "smile_big_2" : "smile_big", strength, duration);
        break;
    }
    }
}

void ReadAloud::updateViseme()
{
    if (!m_speaking || !m_prj)
        return;
    const double level = m_playback.streamer ? m_playback.streamer->getAudioLevel() : 0.0;
    if (auto step = visemeForLevel(level))
        m_prj->PlayVisemes_with(step->viseme, step->strength);
}

bool ReadAloud::avatarDelegateImplements(MVMorphProjectDelegate::Message message) const
{
    using Message = MVMorphProjectDelegate::Message;
    return message == Message::replayTTS || message == Message::pauseTTS || message == Message::hideAvatarAndStopTTS;
}
