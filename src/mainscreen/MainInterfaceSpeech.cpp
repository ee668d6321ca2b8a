// The speech tool bar, which waits above the screen and comes down over the main tool bar
// while a text is read aloud (close, the spinner while the sound is made, replay, pause and
// play, say the selection, push-to-talk, the talking face), and the MP3 export's bar, which takes the
// place of the browser buttons in the main tool bar while an export runs.
//
// The speech bar stays until its close button is pressed, so it leaves the main tool bar's
// way around uncovered: back and forward (on the tablet also reload, keep, library and
// address) at its left and the halo button at its right stay in reach while it shows.

#include "mainscreen/MainInterfaceAreas.h"

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Toolbar.h"

using namespace platform;

namespace mainscreen {

namespace {

// A line of small text on the speech bar that shrinks to fit.
std::shared_ptr<Label> barLabel(const Rect& frame, const Color& tint, double smallestFont)
{
    auto label = Label::create(frame);
    label->setBackgroundColor(Color::clear());
    label->setOpaque(false);
    label->setFont(Font::systemFont(12));
    label->setTextColor(tint);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(smallestFont);
    label->setText("");
    return label;
}

}

void defineSpeech(InterfaceTree& tree, const std::shared_ptr<View>& root, const BrowserArea& area)
{
    const auto& layout = tree.layout();
    const double bar = InterfaceLayout::kBarHeight;
    const double b = layout.pad ? 48 : 30;
    const Color tint = palette::onDark();

    // From the end of the kept browser buttons to the halo button.
    const double mainButton = layout.buttonWidth();
    const double left = 2 + (layout.pad ? 6 : 2) * mainButton;
    const double right = layout.pad ? layout.width - 52 : layout.width - 40;
    const double width = right - left;
    auto toolbar = tree.outlet("speechToolbar", Toolbar::create(Rect(left, -60, width, bar)), root);
    toolbar->setBarStyle(BarStyle::Black);
    toolbar->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto close = tree.plain(tree.iconButton(Rect(4, 0, b, bar), "window-close", "x", tint), toolbar);
    tree.connect(close, "hideSpeechToolbar");
    tree.outlet("generatingTTSAudio",
        std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::White, Rect(4 + b + (layout.pad ? 10 : 4), 12, 20, 20)), toolbar);

    const double middle = std::round(width / 2);
    // What the reading is doing, between the spinner and the replay button: while the bar
    // stays after the reading has ended, it says so. The phone's bar has no room for it.
    // The reading voice is the line under it; on the phone it stands between Say and Talk.
    const double stateX = 4 + b + 10 + 24;
    const double stateWidth = std::max(0.0, middle - 1.5 * b - 4 - stateX);
    auto state = barLabel(Rect(stateX, 0, stateWidth, std::round(bar * 0.6)), tint, 9);
    tree.outlet("speechState", state, toolbar, layout.pad ? Visibility::Shown : Visibility::Hidden);
    auto replay
        = tree.outlet("replaySpeech", tree.iconButton(Rect(middle - 1.5 * b, 0, b, bar), "media-skip-backward", "Replay", tint), toolbar);
    tree.connect(replay, "replayTTS");
    keepCentred(replay);
    auto pause
        = tree.outlet("pauseSpeech", tree.iconButton(Rect(middle - 0.5 * b, 0, b, bar), "media-playback-pause", "Pause", tint), toolbar);
    tree.connect(pause, "pauseTTS");
    keepCentred(pause);
    auto play = tree.outlet("playSpeech", tree.iconButton(Rect(middle - 0.5 * b, 0, b, bar), "media-playback-start", "Play", tint), toolbar,
        Visibility::Hidden);
    tree.connect(play, "pauseTTS");
    keepCentred(play);
    auto say = tree.outlet(
        "saySpeech", tree.iconButton(Rect(middle + 0.5 * b, 0, b, bar), "audio-volume-medium", "Say", tint), toolbar, Visibility::Hidden);
    tree.connect(say, "talkContextMenu");
    keepCentred(say);
    auto face = tree.outlet("toggleAvatar", tree.iconButton(Rect(width - 4 - b, 0, b, bar), "avatar-default", "Face", tint), toolbar);
    keepAtRight(face);
    tree.connect(face, "toggleAvatar");
    // Push-to-talk records while it is held.
    const double talkWidth = layout.pad ? 100 : b;
    const double voiceX = middle + 1.5 * b + 4;
    auto voice = layout.pad ? barLabel(Rect(stateX, std::round(bar * 0.5), stateWidth, std::round(bar * 0.45)), tint, 7)
                            : barLabel(Rect(voiceX, 0, std::max(0.0, width - 8 - 2 * b - 4 - voiceX), bar), tint, 7);
    voice->setFont(Font::systemFont(10));
    if (!layout.pad) {
        voice->setTextAlignment(TextAlignment::Center);
        keepCentred(voice);
    }
    tree.outlet("currentVoice", voice, toolbar);
    auto talk = tree.outlet("ASRbutton",
        layout.pad ? tree.titleButton(Rect(width - 12 - b - talkWidth, 0, talkWidth, bar), "Talk", tint)
                   : tree.iconButton(Rect(width - 8 - 2 * b, 0, b, bar), "audio-input-microphone", "Talk", tint),
        toolbar);
    keepAtRight(talk);
    tree.connect(talk, "startASRButtonPressed", ControlEventTouchDown);
    // A touch the window cancels (its pointer grab broken) lets go too: the microphone must
    // not stay open until the next press.
    tree.connect(talk, "startButtonLifted", ControlEventTouchUpInside | ControlEventTouchUpOutside | ControlEventTouchCancel);

    const double exportWidth = layout.buttonWidth() * 11 + 4;
    auto exportBar = tree.outlet("downloadingToolbar", View::create(Rect(0, 0, exportWidth, bar)), area.mainToolBar, Visibility::Hidden);
    const double stopWidth = layout.pad ? 150 : 60;
    auto stop = tree.outlet("stopDownloadingMP3",
        tree.titleButton(
            Rect(exportWidth - stopWidth - 4, 7, stopWidth, bar - 14), layout.pad ? "Stop MP3 export" : "Stop", palette::onLight()),
        exportBar, Visibility::Hidden);
    stop->setBackgroundColor(Color::white());
    stop->layer().setCornerRadius(8);
    tree.connect(stop, "cancelDownloadingMP3");
    tree.outlet("downloadingProgressIndicator",
        std::make_shared<ProgressView>(ProgressViewStyle::Bar, Rect(8, std::round(bar / 2) - 5, exportWidth - stopWidth - 24, 10)),
        exportBar);
}

}
