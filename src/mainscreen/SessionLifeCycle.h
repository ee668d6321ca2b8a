#pragma once

// SessionLifeCycle: the main screen's start, its trips to the background and back, its
// termination, and the session it keeps. When the application leaves the foreground the
// state of the screen is kept as one bookmark titled "Last Session"; at the next start
// that record is opened like a tapped bookmark, which reopens the document that was open.
// While the program runs the record is kept current (SessionCheckpoints). Main thread only.

#include <memory>
#include <string>

class DbManager;
class FileHelper;
class SessionCheckpoints;

// What the session and the life cycle need of the rest of the screen.
class SessionLifeCycleHost {
public:
    virtual ~SessionLifeCycleHost() = default;

    // The library the session record lives in, and the files of its items.
    virtual DbManager* sessionLibrary() = 0;
    virtual FileHelper* sessionFiles() = 0;
    // Writes the open document now, instead of after its pending delay.
    virtual void sessionSaveOpenDocument() = 0;
    virtual void sessionHideLauncher() = 0;
    // The old session's icon leaves the bookmarks row.
    virtual void sessionRemoveSessionIcon(int orderIndex) = 0;
    // Records the screen in the bookmarks table: the session record while finishing.
    virtual void sessionRecordScreen() = 0;
    virtual void sessionRefreshBookmarksRow() = 0;
    // What the session record would hold now, as text.
    virtual std::string sessionContents() = 0;
    // Whether a page loads or text is typed: taking the record would stop or end them.
    virtual bool sessionScreenBusy() = 0;
    // At the start: the avatar takes its place, hidden; the session item opens; the
    // welcome comes a little later.
    virtual void sessionPlaceAvatar() = 0;
    virtual void sessionOpenItem(int orderIndex, const std::string& type) = 0;
    virtual void sessionWelcomeLater() = 0;

    // The life cycle: reachability monitoring, the document's read-aloud button, the MP3
    // download's stop button, and the winding down at termination (pane 3's load stops,
    // the editor leaves the full screen).
    virtual void lifeCycleMonitorNetwork(bool monitoring) = 0;
    virtual void lifeCycleEnableDocumentReadAloud() = 0;
    virtual void lifeCycleShowStopDownloading() = 0;
    virtual void lifeCycleWindDown() = 0;
};

class SessionLifeCycle {
public:
    explicit SessionLifeCycle(std::unique_ptr<SessionLifeCycleHost> host);
    ~SessionLifeCycle();

    // From construction until the last session is reopened the screen is booting.
    bool bootingLumorande() const { return m_booting; }
    void setBootingLumorande(bool booting) { m_booting = booting; }
    // Set while the session is written on leaving the foreground, cleared on return.
    bool isAppFinishing() const { return m_appFinishing; }
    // Whether the avatar's loop is still wanted.
    bool notDone() const { return m_notDone; }
    void setNotDone(bool notDone) { m_notDone = notDone; }
    // The tip this start opens with, drawn at random as the screen is built, and the tip
    // showing now, which begins there. Nothing shows tips yet.
    int startingLumorandeTip() const { return m_startingLumorandeTip; }
    int idxLumorandeTip() const { return m_idxLumorandeTip; }
    void setStartingLumorandeTip(int tip) { m_startingLumorandeTip = m_idxLumorandeTip = tip; }
    // Whether the session is kept current while the program runs.
    bool keepsSessionCurrent() const { return m_checkpoints != nullptr; }

    void willEnterForeground();
    void willResignActive();
    void willTerminate();

    void saveSession();
    void checkpointSession();
    // The start's last step: reopens the last session and begins keeping it current.
    void launch();

private:
    void writeLastSession();
    bool sessionMustWait();

    std::unique_ptr<SessionLifeCycleHost> m_host;
    bool m_booting { false };
    bool m_appFinishing { false };
    bool m_notDone { false };
    int m_startingLumorandeTip { 0 };
    int m_idxLumorandeTip { 0 };
    std::shared_ptr<SessionCheckpoints> m_checkpoints;
};
