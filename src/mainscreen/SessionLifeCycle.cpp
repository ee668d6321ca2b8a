#include "mainscreen/SessionLifeCycle.h"

#include "mainscreen/SessionCheckpoints.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LibrarySchema.h"
#include "utilities/FileHelper.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include <utility>

using namespace platform;
using library::LibraryTable;

namespace {
const char* const kSessionTable = library::tableName(LibraryTable::Bookmarks);
}

SessionLifeCycle::SessionLifeCycle(std::unique_ptr<SessionLifeCycleHost> host) : m_host(std::move(host))
{
}

SessionLifeCycle::~SessionLifeCycle() = default;

// ---- Life cycle ----

void SessionLifeCycle::willEnterForeground()
{
    Application::shared().setIdleTimerDisabled(false);
    m_host->lifeCycleMonitorNetwork(true);
    m_appFinishing = false;
    m_host->lifeCycleEnableDocumentReadAloud();
}

void SessionLifeCycle::willResignActive()
{
    m_host->lifeCycleEnableDocumentReadAloud();
    Application::shared().setIdleTimerDisabled(false);
    m_host->lifeCycleMonitorNetwork(false);
    m_host->lifeCycleShowStopDownloading();
    m_notDone = false;
    saveSession();
}

void SessionLifeCycle::willTerminate()
{
    m_host->lifeCycleEnableDocumentReadAloud();
    Application::shared().setIdleTimerDisabled(false);
    m_host->lifeCycleWindDown();
    m_host->lifeCycleMonitorNetwork(false);
}

// ---- Session ----

void SessionLifeCycle::saveSession()
{
    m_appFinishing = true;
    m_host->sessionSaveOpenDocument();
    m_host->sessionHideLauncher();
    writeLastSession();
}

void SessionLifeCycle::checkpointSession()
{
    // The same record as at the exit, while the screen stays as it is: the launcher open,
    // the program running on.
    m_host->sessionSaveOpenDocument();
    const bool finishing = std::exchange(m_appFinishing, true);
    writeLastSession();
    m_appFinishing = finishing;
    m_host->sessionRefreshBookmarksRow();
    platform::log("Session kept");
}

// Replaces the "Last Session" record (and its icon and folder) by one of the screen now.
// The old record goes and the new one comes in one transaction: a crash or a failed write
// in between leaves the old record, never none.
void SessionLifeCycle::writeLastSession()
{
    DbManager* library = m_host->sessionLibrary();
    if (!library || !library->beginTransaction()) {
        m_host->sessionRecordScreen();
        return;
    }
    const LumoItem old = library->getLumoRecordWithTitle_tableName(kLastSessionTitle, kSessionTable);
    // The records after the old session move up one place with the delete, whether or not
    // their icons are on screen, so the table's order indexes stay dense.
    const bool oldRemoved = !old.title || library->deleteLumoRecordClosingGap_tableName(old, kSessionTable);
    // With the finishing flag set the recording writes the "Last Session" record, last
    // in the bookmarks table; it also stops any page still loading in the panes.
    if (oldRemoved)
        m_host->sessionRecordScreen();
    const LumoItem written = oldRemoved ? library->getLumoRecordWithTitle_tableName(kLastSessionTitle, kSessionTable) : LumoItem {};
    const bool replaced = written.title && written.kUUID != old.kUUID;
    if (!replaced || !library->commitTransaction()) {
        library->rollbackTransaction();
        platform::log("The session could not be kept; the previous one stays");
        return;
    }
    if (!old.title)
        return;
    FileHelper* files = m_host->sessionFiles();
    if (auto folder = library::itemFolderPath(old.kUUID.value_or(std::string())); folder && files)
        files->deleteFile(*folder);
    m_host->sessionRemoveSessionIcon(old.orderIndex);
}

// Taking the record stops loads and ends typing: it waits for a quiet moment.
bool SessionLifeCycle::sessionMustWait()
{
    return m_appFinishing || m_booting || m_host->sessionScreenBusy();
}

void SessionLifeCycle::launch()
{
    m_host->sessionPlaceAvatar();
    m_notDone = false;

    if (DbManager* library = m_host->sessionLibrary()) {
        LumoItem session = library->getLumoRecordWithTitle_tableName(kLastSessionTitle, kSessionTable);
        if (session.title)
            m_host->sessionOpenItem(session.orderIndex, kTypeBookmark);
    }

    auto& defaults = UserDefaults::standard();
    if (!defaults.boolean("AlreadyRan")) {
        defaults.set("AlreadyRan", true);
        m_host->sessionWelcomeLater();
    }

    m_booting = false;

    // The checkpoints are this feature's alone and go with it: their hooks never outlive it.
    SessionCheckpoints::Hooks hooks;
    hooks.save = [this] { checkpointSession(); };
    hooks.contents = [this] { return m_host->sessionContents(); };
    hooks.busy = [this] { return sessionMustWait(); };
    hooks.keepDocument = [this] { m_host->sessionSaveOpenDocument(); };
    m_checkpoints = SessionCheckpoints::start(std::move(hooks));
}
