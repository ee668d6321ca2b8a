// Read-aloud and the avatar: the speech operations the main screen calls.
//
// NOTE: the speech sessions, the audio streaming and the avatar's speaking land with the
// speech subsystem; creating the sessions now only sets the speech mode.

#include "mainscreen/LumorandeViewController.h"

#include "platform/foundation/Log.h"

void LumorandeViewController::initSpeex()
{
    speech.sessionsCreated = true;
    speech.audioFormat = 0;
    speech.dialogMode = true;
}

std::string LumorandeViewController::currentTTSSpeed() const
{
    const std::string& speed = speech.TTSSpeed;
    if (speed == "5")
        return "Very Slow";
    if (speed == "25")
        return "Slow";
    if (speed == "40")
        return "Normal";
    if (speed == "55")
        return "Fast";
    return "Very Fast";
}

void LumorandeViewController::audioSessionInterruptionListener(bool beginning)
{
    platform::log(beginning ? "Interrumpido" : "Fin Interrupcion");
}
