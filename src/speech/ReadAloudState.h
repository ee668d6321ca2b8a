#pragma once

// ReadAloudState: where read-aloud stands, as a few small states that change only by the
// named steps below. The voice says whether the avatar speaks and whether the person
// paused; the read says whether it is a replay and whether its second part is still to
// play; the session and the export say what the speech session and the MP3 export are
// doing. ReadAloud owns one and asks it.
//
// A read that gives way to a new one leaves nothing behind: its streamer is no longer
// observed and its conversion is cancelled, so no end of it can reach the new read. One
// export runs at a time, through its phases in order; a second is refused while it runs.

class ReadAloudState {
public:
    // Paused and the avatar holding a sound: a part's sound came back (or another feature
    // spoke through the avatar) while the person had paused; nothing plays until resumed.
    enum class Voice { Silent, Speaking, Paused, PausedWithSound };
    enum class Pass { Reading, Replaying };
    enum class SecondPart { None, Awaited };
    // Initializing and Off are the speech session's states elsewhere; on this desktop the
    // session is made once at start-up and speech is never switched off.
    enum class Session { Ready, Initializing, Off };
    // Converting: the platform makes the sound; Downloading: the sound comes to a temporary
    // file; Keeping: a worker checks it and writes it over the titled file.
    enum class Export { None, Converting, Downloading, Keeping };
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
    // A read under way gives way to a new one (or to an export).
    void interrupt()
    {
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
    bool downloadingSound() const { return m_export == Export::Downloading; }
    bool keepingSound() const { return m_export == Export::Keeping; }
    bool exporting() const { return m_export != Export::None; }
    bool mailAfterExport() const { return m_afterExport == AfterExport::Mail; }
    void beginExport(AfterExport after)
    {
        m_export = Export::Converting;
        m_afterExport = after;
    }
    // The sound is made and comes down next.
    void downloadSound()
    {
        if (m_export == Export::Converting)
            m_export = Export::Downloading;
    }
    // The download is in and goes to the worker.
    void keepSound()
    {
        if (m_export == Export::Downloading)
            m_export = Export::Keeping;
    }
    // The export is over, however it ended.
    void exportEnded() { m_export = Export::None; }

private:
    Voice m_voice { Voice::Silent };
    Pass m_pass { Pass::Reading };
    SecondPart m_secondPart { SecondPart::None };
    Session m_session { Session::Ready };
    Export m_export { Export::None };
    AfterExport m_afterExport { AfterExport::KeepFile };
};
