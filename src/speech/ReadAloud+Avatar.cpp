// Read-aloud's avatar: its project, the switches that show and hide it, the expressions
// a touch plays, and the viseme driver that moves its mouth with the sound's level while
// speech plays. Main thread only.

#include "speech/ReadAloud.h"

#include "speech/AudioStreamer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TextView.h"

#include <algorithm>

namespace {

// Seconds that hideAvatar and hideAvatarAndStopTTS wait before hideAvatar2 runs.
constexpr double kHideAvatarDelay = 0.5;

// A whole number from `low` up to, not including, `low + span`.
int randomFrom(int low, int span)
{
    // A span of zero or less gives `low` itself, so the modulo below never divides by zero. For
    // example, randomFrom(50, 90) gives 50 to 139.
    if (span <= 0)
        return low;
    return low + static_cast<int>(platform::random32() % static_cast<std::uint32_t>(span));
}

}

// Levels below 0.05 give no step, so the mouth is left as it is. Each upper bound is inclusive.
// For example, 0.3 gives viseme 5 at strength 0.36, 0.4 gives viseme 7 at 0.46, and 0.6 gives
// viseme 8 at 0.66.
std::optional<VisemeStep> visemeLevelMap(double level)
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
    // A null project leaves read-aloud with no avatar, and every other avatar method then skips
    // its project calls.
    if (!m_prj)
        return;
    // The delegate is held weakly, so the project does not keep this read-aloud alive.
    m_prj->setDelegate(std::weak_ptr<MVMorphProjectDelegate>(shared_from_this()));
    m_prj->timerStart();
    m_prj->eyesLookAt_with_and("center", 0, 0);
    m_prj->playRandomScn(-1);
    // Runs 40 rounds of move and iteration at once, before the avatar is shown.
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
    m_roles.lifeCycle.setNotDone(false);
    syncVisemeTimer();
    // The face moves its mouth only for a read under way: showing it while nothing plays
    // must not mark the next read as one to cancel.
    const bool playing = m_playback.streamer && m_playback.streamer->isPlaying();
    if (!m_state.paused() && (playing || m_state.speaking())) {
        m_state.avatarSpeaks();
        m_prj->setSpeaking(true);
    }
    m_prj->stopExpressions();
    // One timer serves the loop: a second show restarts it instead of adding another.
    m_roles.lifeCycle.setNotDone(true);
    syncVisemeTimer();
    m_prj->showAvatar();
    placeAvatarClearOfDocumentStart();
}

void ReadAloud::placeAvatarClearOfDocumentStart()
{
    // Where the face comes in by default it hides the first lines of the document, which
    // are the ones read first: it moves to the text's right edge, below its first lines.
    auto face = m_prj ? m_prj->avatarMainView : nullptr;
    auto text = m_roles.document.documentTextView();
    auto screen = face ? face->superview() : nullptr;
    // Stops unless the face and the document's text view are both in the same window, since the
    // text's rectangle is converted into the face's superview.
    if (!screen || !text || !text->window() || text->window() != face->window())
        return;
    // If the text view or any view above it is hidden or almost transparent (alpha under 0.02),
    // the face stays where it is.
    for (auto at = std::static_pointer_cast<platform::View>(text); at; at = at->superview()) {
        if (at->isHidden() || at->alpha() < 0.02)
            return;
    }
    constexpr int kClearLines = 5;
    constexpr double kMargin = 12;
    const platform::Rect textArea = text->convertRectToView(text->bounds(), screen.get());
    const platform::Size size = face->frame().size;
    const double firstLines = kClearLines * text->font().lineHeight();
    // Sits 12 points in from the text's right edge, but never left of its left edge. Below five
    // line heights, clamped so the face stays on screen. For example, with text spanning 0 to 320,
    // a face 100 wide, text top 64 and line height 20: x = 208 and y = 164.
    const double x = std::max(textArea.minX(), textArea.maxX() - size.width - kMargin);
    double y = textArea.minY() + firstLines;
    y = std::max(0.0, std::min(y, screen->bounds().height() - size.height));
    m_prj->moveAvatar_y(static_cast<int>(x), static_cast<int>(y));
}

void ReadAloud::hideAvatar()
{
    m_roles.buttons.enableReadAloudButtons();
    if (m_prj)
        m_prj->stopExpressions();
    // The delayed hide holds only a weak pointer: if the read-aloud is gone by then, nothing runs.
    std::weak_ptr<ReadAloud> weak = weak_from_this();
    platform::RunLoop::main()->performAfter(kHideAvatarDelay, weak, "hideAvatar2", platform::Value(), [weak] {
        if (auto self = weak.lock())
            self->hideAvatar2();
    });
}

void ReadAloud::hideAvatar2()
{
    // Hiding also clears the life-cycle flag and resyncs the viseme timer, so the mouth loop stops
    // with the face.
    if (m_prj)
        m_prj->hideAvatar(true);
    m_roles.lifeCycle.setNotDone(false);
    syncVisemeTimer();
    m_roles.buttons.enableReadAloudButtons();
}

void ReadAloud::hideAvatarAndStopTTS()
{
    m_roles.buttons.enableReadAloudButtons();
    // While the app is finishing, only the buttons are re-enabled and no hide is scheduled.
    if (m_roles.lifeCycle.isAppFinishing())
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
    // With no project this takes the hide path, whose project calls are skipped.
    if (m_prj && m_prj->isAvatarHidden())
        showAvatar();
    else
        hideAvatar();
}

void ReadAloud::playAvatarRandomEmotion(platform::Point touch)
{
    // Only a touch on the avatar itself, as isAvatarDragging judges it, plays anything.
    if (!m_prj || !m_prj->isAvatarDragging(touch))
        return;
    // The counter advances even while speaking, so the next touch after speech plays the following
    // expression. The cycle is happiness_1, happiness_2, smile_big_2, then smile_big.
    m_nexpression = (m_nexpression + 1) % 4;
    if (m_state.speaking())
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
        // Strength is 50 to 139 and duration 500 to 1499.
        const int strength = randomFrom(50, 90);
        const int duration = randomFrom(500, 1000);
        m_prj->playAU2_with_and(m_nexpression == 2 ? "smile_big_2" : "smile_big", strength, duration);
        break;
    }
    }
}

void ReadAloud::updateViseme()
{
    // Called while speech plays. A missing streamer reads as level 0, which maps to no viseme
    // step.
    if (!m_state.speaking() || !m_prj)
        return;
    const double level = m_playback.streamer ? m_playback.streamer->getAudioLevel() : 0.0;
    if (auto step = visemeLevelMap(level))
        m_prj->PlayVisemes_with(step->viseme, step->strength);
}

void ReadAloud::beginSpeak_FaceAnim()
{
    if (m_prj)
        m_prj->recenter(true);
}

void ReadAloud::silenceON()
{
    platform::log("setspeaking FALSE");
    if (m_prj)
        m_prj->setPlayViseme(false);
}

void ReadAloud::silenceOFF()
{
    platform::log("setspeaking TRUE");
    if (m_prj)
        m_prj->setPlayViseme(true);
}

// Bookmarks in the speech name face actions. Names not listed here are ignored.
void ReadAloud::processBookmark(std::string_view bookmark)
{
    if (!m_prj)
        return;
    auto& avatar = *m_prj;
    if (bookmark == "turn_down1") {
        avatar.playAU2_c_d_s("turn_down2", 50, 1, 100);
    } else if (bookmark == "turn_down2") {
        avatar.playAU2_c_d_s("turn_down2", 30, 1, 100);
    } else if (bookmark == "Raise_Brows") {
        avatar.playAU2_c_d_s("Raise_Brows", 110, 10, 100);
    } else if (bookmark == "happiness_1" || bookmark == "happiness_2" || bookmark == "happiness_3") {
        avatar.playAU(std::string(bookmark));
    } else if (bookmark == "semiclose_eyes") {
        avatar.playAU2_with_and("semiclose_eyes", 100, 300);
    } else if (bookmark == "lookat_down") {
        avatar.setlookingAT(true);
        avatar.playAU2_c_d_s("turn_down2", 50, 100, 125);
        avatar.eyesLookAt_with_and("", 4, 3);
    } else if (bookmark == "lookat_center") {
        avatar.eyesLookAt_with_and("", 0, 0);
    } else if (bookmark == "blinking_ON" || bookmark == "blinking_OFF") {
        avatar.blinkingSet(bookmark == "blinking_ON");
    } else if (bookmark == "blinking_normal") {
        // Blink speeds are 0 for normal, 1 for slow and 2 for fast.
        avatar.blinkingSpeed(0);
    } else if (bookmark == "blinking_slow") {
        avatar.blinkingSpeed(1);
    } else if (bookmark == "blinking_fast") {
        avatar.blinkingSpeed(2);
    } else if (bookmark == "kiss") {
        avatar.playAU2_c_d_s("Pucker_Lips", 70, 1, 120);
    }
}

void ReadAloud::welcomeTTS()
{
    // The fixed greeting goes through the remote speech path with no language given.
    makeRemoteTTS_lang("Welcome to Tellora.", std::nullopt);
}

bool ReadAloud::avatarDelegateImplements(MVMorphProjectDelegate::Message message) const
{
    using Message = MVMorphProjectDelegate::Message;
    // Only these three delegate messages are reported as handled; every other message reports
    // false.
    return message == Message::replayTTS || message == Message::pauseTTS || message == Message::hideAvatarAndStopTTS;
}
