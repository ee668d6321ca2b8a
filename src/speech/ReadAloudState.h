#pragma once

// ReadAloudState: where read-aloud stands, as a few small states that change only by the
// named steps below. The voice says whether the avatar speaks and whether the person
// paused; the read says whether it is a replay, whether its second part is still to play
// and whether an interrupted part's end is still to come; the session and the export say
// what the speech session and the MP3 export are doing. ReadAloud owns one and asks it.

class ReadAloudState {
public:
    // Paused and the avatar holding a sound: a part's sound came back (or another feature
    // spoke through the avatar) while the person had paused; nothing plays until resumed.
    enum class Voice { Silent, Speaking, Paused, PausedWithSound };
    enum class Pass { Reading, Replaying };
    enum class SecondPart { None, Awaited };
    // A part that was playing when a new read began still reports its end; that end is
    // swallowed instead of ending the new read.
    enum class InterruptedEnd { None, Expected };
    // Initializing and Off are the speech session's states elsewhere; on this desktop the
    // session is made once at start-up and speech is never switched off.
    enum class Session { Ready, Initializing, Off };
    // Keeping: the downloaded sound is being checked and written by a worker; another
    // export may begin meanwhile.
    enum class Export { None, Converting, Keeping };
    enum class AfterExport { KeepFile, Mail };

    // ---- The voice ----
    bool speaking() const { return m_voice == Voice::Speaking || m_voice == Voice::PausedWithSound; }
    bool paused() const { return m_voice == Voice::Paused || m_voice == Voice::PausedWithSound; }
    // Speaking and not paused: a read starts or resumes.
    void startSpeaking() { m_voice = Voice::Speaking; }
    // Neither speaking nor paused: a read stops.
    void silence() { m_voice = Voice::Silent; }
    void pause() { m_voice = Voice::Paused; }
    // The avatar speaks or falls silent; a pause stays.
    void avatarSpeaks() { m_voice = paused() ? Voice::PausedWithSound : Voice::Speaking; }
    void avatarFallsSilent() { m_voice = paused() ? Voice::Paused : Voice::Silent; }

    // ---- The read ----
    bool replaying() const { return m_pass == Pass::Replaying; }
    void beginReplay() { m_pass = Pass::Replaying; }
    void endReplay() { m_pass = Pass::Reading; }
    bool secondPartAwaited() const { return m_secondPart == SecondPart::Awaited; }
    void awaitSecondPart() { m_secondPart = SecondPart::Awaited; }
    void dropSecondPart() { m_secondPart = SecondPart::None; }
    // A read under way gives way to a new one: its part's end is still to come.
    void interrupt()
    {
        m_interruptedEnd = InterruptedEnd::Expected;
        m_secondPart = SecondPart::None;
        m_voice = Voice::Silent;
    }
    // A fresh read (not a replay) starts speaking with no second part yet.
    void beginRead()
    {
        m_secondPart = SecondPart::None;
        m_pass = Pass::Reading;
        m_voice = Voice::Speaking;
    }
    // Whether the part's end that just came was the interrupted one (it is expected no more).
    bool takeInterruptedEnd()
    {
        const bool expected = m_interruptedEnd == InterruptedEnd::Expected;
        m_interruptedEnd = InterruptedEnd::None;
        return expected;
    }

    // ---- The session ----
    bool initializingSession() const { return m_session == Session::Initializing; }
    bool speechOff() const { return m_session == Session::Off; }
    void sessionSettled()
    {
        if (m_session == Session::Initializing)
            m_session = Session::Ready;
    }

    // ---- The export ----
    bool converting() const { return m_export == Export::Converting; }
    bool keepingSound() const { return m_export == Export::Keeping; }
    bool mailAfterExport() const { return m_afterExport == AfterExport::Mail; }
    void beginExport(AfterExport after)
    {
        m_export = Export::Converting;
        m_afterExport = after;
    }
    // The conversion ended (its sound is downloaded next, or it failed or was cancelled).
    void conversionEnded()
    {
        if (m_export == Export::Converting)
            m_export = Export::None;
    }
    void keepSound() { m_export = Export::Keeping; }
    void soundKept()
    {
        if (m_export == Export::Keeping)
            m_export = Export::None;
    }

private:
    Voice m_voice { Voice::Silent };
    Pass m_pass { Pass::Reading };
    SecondPart m_secondPart { SecondPart::None };
    InterruptedEnd m_interruptedEnd { InterruptedEnd::None };
    Session m_session { Session::Ready };
    Export m_export { Export::None };
    AfterExport m_afterExport { AfterExport::KeepFile };
};
