// The voice list: the fourteen read-aloud voices in a popover under the speech toolbar,
// over the tap curtain. Choosing a voice sets the reading language, voice, gender,
// translation language and look-up sites, saves them and lifts the curtain; a touch
// outside the list dismisses it and lifts the curtain too (the popover's delegate does).

#include "mainscreen/LumorandeViewController.h"

#include "speech/VoiceTable.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"

using namespace platform;

namespace {

// Where the list's arrow points, under the speech toolbar's voice button.
const Rect kTabletAnchor(735, 36, 1, 1);
const Rect kPhoneAnchor(296, 36, 1, 1);

}

void LumorandeViewController::showActionSheetVoice()
{
    showCortain();
    if (auto shown = popovers().takeShown()) {
        shown->dismissPopoverAnimated(true);
        // Kept until its fade has ended.
        Animation::afterDuration(PVPopoverController::kFadeDuration, [shown] {});
    }
    auto self = sharedAs<LumorandeViewController>();
    auto list = PVPopoverContentViewController::initWithStyle(TableViewStyle::Plain);
    list->setDelegate(std::static_pointer_cast<PopoverTableDelegate>(self));
    auto popover = PVPopoverController::initWithContentViewController(list);
    popover->setDelegate(std::static_pointer_cast<PVPopoverControllerDelegate>(self));
    popover->setContainerViewProperties(improvedContainerViewProperties());
    popovers().setShown(popover);
    popover->presentPopoverFromRect_inView_permittedArrowDirections_animated(
        isPad() ? kTabletAnchor : kPhoneAnchor, view(), PVPopoverArrowDirectionUp, true);
    if (!popover->view()) {
        // Nothing to choose from (no window to show it in): the curtain must not stay.
        popovers().takeShown();
        hideCortain();
        return;
    }
    list->showSelectedRow_inSection(0, speech.currentVoiceIndex);
}

void LumorandeViewController::viewWithPopoverController_didSelectValue(PVPopoverContentViewController&, long section)
{
    log(format("Selected section: %d", static_cast<long long>(section)));
    if (auto shown = popovers().takeShown()) {
        shown->dismissPopoverAnimated(true);
        Animation::afterDuration(PVPopoverController::kFadeDuration, [shown] {});
    }
    hideCortain();

    auto voices = VoiceTable::voices();
    auto& globals = lumorandeGlobals();
    if (section >= 0 && static_cast<std::size_t>(section) < voices.size()) {
        const auto& voice = voices[static_cast<std::size_t>(section)];
        speech.TTSLang = std::string(voice.language);
        globals.voiceName = std::string(voice.voice);
        globals.firstTranslationLanguage = std::string(voice.translationCode);
        globals.voiceGender = std::string(voice.gender);
        globals.dictionarySiteURL = std::string(voice.sites.dictionary);
        globals.encyclopediaSiteURL = std::string(voice.sites.encyclopedia);
        globals.searchEngineSiteURL = std::string(voice.sites.search);
    }
    auto& defaults = UserDefaults::standard();
    defaults.set("TTSLang", speech.TTSLang);
    defaults.set("TTSSpeed", speech.TTSSpeed);
    defaults.set("AVATAR_VOICE1", globals.voiceName);
    defaults.set("FIRST_LANGUAGE_TRANS", globals.firstTranslationLanguage);
    defaults.set("TTSVoiceGender", globals.voiceGender);
    speech.TTSSpeed = defaults.string("TTSSpeed").value_or(speech.TTSSpeed);

    speech.currentVoice = format("%@:%@:%@", speech.TTSLang, globals.voiceName, currentTTSSpeed());
    speech.currentVoiceIndex = static_cast<int>(section);
}
