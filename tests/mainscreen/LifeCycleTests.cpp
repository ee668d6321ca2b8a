/*
 * Drives the whole application through the platform harness, each test in a fresh
 * StartUpEnvironment, and checks what launch, state changes, window visibility, handed-over URLs,
 * a full library disk and memory warnings do to the main screen, the analytics session and the
 * speech service. LaunchedApplication builds the delegate from the main interface and launches it.
 * It then wraps the delegate in MainScreenUnderTest, so each test reads panes, editor and monitors
 * through one object. Tests advance the environment's virtual time to let delayed work run, and
 * use runUntil to wait for background reads of handed-over files. FullableLibraryDisk either
 * mounts a small file system over the documents folder or, when mounting fails, makes the library
 * refuse document updates with a trigger.
 */
#include "StartUpEnvironment.h"
#include "support/MainScreenUnderTest.h"

#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "library/DbManager.h"
#include "mainscreen/MemoryMonitor.h"
#include "mainscreen/MyWindow.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/SessionLifeCycle.h"
#include "mainscreen/ToastNotification.h"
#include "speech/LocalSpeechService.h"
#include "speech/ReadAloud.h"
#include "speech/SessionBase.h"
#include "support/TestSupport.h"
#include "utilities/HandedOverFile.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/Settings.h"
#include "platform/net/URL.h"
#include "platform/ui/ApplicationHarness.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WindowActivity.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using mainscreentest::StartUpEnvironment;
using testsupport::MainScreenUnderTest;

namespace {

// The application as the main interface makes it, launched through the platform's harness.
struct LaunchedApplication {
    // The environment parameter is unused; taking it makes callers build the environment before
    // the application. value() assumes the main interface loaded.
    explicit LaunchedApplication(StartUpEnvironment&) : delegate(mainscreen::loadMainInterface().value()), harness(delegate)
    {
        // The screen wrapper is made only after launch has returned, from the same delegate the
        // harness launched.
        launched = harness.launch();
        screen = std::make_unique<MainScreenUnderTest>(*delegate);
    }

    // Declared before harness, so it is already set when harness(delegate) runs: members are
    // initialised in declaration order, not in the initialiser list's order.
    std::shared_ptr<LumorandeAppDelegate> delegate;
    ApplicationHarness harness;
    // Null until the constructor has launched the application.
    std::unique_ptr<MainScreenUnderTest> screen;
    bool launched { false };
};

// True only for exactly three running monitors; two or one count as stopped, matching the
// all-or-none expectations of the life-cycle steps.
bool monitorsRunning(MainScreenUnderTest& screen)
{
    return screen.networkMonitor().runningMonitors().size() == 3;
}

// Yields nothing when pane 3 has no web view or no request yet, so a test can tell a pane that
// never loaded from any address, even an empty one.
std::optional<std::string> pane3Address(MainScreenUnderTest& screen)
{
    auto web = screen.paneWebView(3);
    if (!web || !web->request())
        return std::nullopt;
    return web->request()->url().absoluteString();
}

}

TEST(LifeCycle, LaunchBuildsTheMainScreenStartsAnalyticsAndTheSplashGoesAfterAppearing)
{
    StartUpEnvironment env;
    LaunchedApplication app(env);
    ASSERT_TRUE(app.launched);
    ASSERT_TRUE(app.delegate->viewController());
    EXPECT_EQ(LumorandeAppDelegate::current(), app.delegate);
    EXPECT_TRUE(std::dynamic_pointer_cast<MyWindow>(app.delegate->window()));
    EXPECT_EQ(app.screen->view()->superview(), app.delegate->window());
    EXPECT_TRUE(app.delegate->window()->isKeyWindow());
    // Right after launch the third pane is the current one.
    EXPECT_EQ(app.screen->webPanes().currentLumorandeViewId(), 3);

    auto& analytics = AnalyticsSession::sharedAnalyticsSession();
    EXPECT_TRUE(analytics.isSessionOpen());
    EXPECT_EQ(analytics.sessionCount(), 1);
    // A return within sixty seconds of going to the background continues the session; the steps
    // below use this: back after 30 s keeps the count at 1, back after 90 s raises it to 2.
    EXPECT_EQ(analytics.backgroundSessionTimeout(), 60);

    auto splash = app.delegate->splashScreen();
    ASSERT_TRUE(splash);
    EXPECT_EQ(app.screen->presentedScreen(), splash);
    EXPECT_EQ(splash->modalTransitionStyle(), ModalTransitionStyle::CrossDissolve);
    // The local strong handle is dropped and only a weak one kept, so expired() after the delay
    // shows nothing else still owns the splash screen.
    std::weak_ptr<SPSplashScreen> weakSplash = splash;
    splash.reset();
    // Half a second of virtual time lets the splash dismiss itself.
    env.time.advance(0.5);
    EXPECT_FALSE(app.delegate->splashScreen());
    EXPECT_FALSE(app.screen->presentedScreen());
    EXPECT_TRUE(weakSplash.expired());
    EXPECT_FALSE(Application::shared().isStatusBarHidden());
    // Every logged line is checked not to contain the given string.
    for (auto& line : env.log)
        EXPECT_EQ(line.find("7s3m6z1l41e9t5934bv8s45"), std::string::npos) << line;
}

// With the speech host on this machine, the speech service starts shortly after launch,
// never on the start-up path itself, so that the first read finds it running; with the
// host elsewhere nothing is started.
TEST(LifeCycle, LaunchStartsTheLocalSpeechServiceAheadOfTheFirstReadOnly)
{
    auto& service = LocalSpeechService::shared();
    // Starting counts as busy too, so a start begun during launch but not yet finished still fails
    // the check below.
    auto busy = [&] { return service.isStarting() || service.isRunning(); };
    struct Case {
        const char* host;
        bool starts;
    };
    for (const Case& c : { Case { "local", true }, Case { "speech.example.test", false } }) {
        SCOPED_TRACE(c.host);
        // The service and the platform speech session are shared across cases, so each case stops
        // the one and resets the other first; otherwise the second case would see the first case's
        // service.
        service.stop();
        SessionBase::resetPlatformSession();
        StartUpEnvironment env;
        // Set after the environment is built and before launch, which reads it.
        Settings::set("speech.host", c.host);
        LaunchedApplication app(env);
        ASSERT_TRUE(app.launched);
        EXPECT_FALSE(busy()) << "started during the launch";

        // Advancing exactly the delegate's delay is what lets the delayed start run; before it,
        // busy() must still be false.
        env.time.advance(LumorandeAppDelegate::kSpeechServiceStartDelay);
        EXPECT_EQ(busy(), c.starts);
        // Only the local host case waits, in real time, for the started service to report running;
        // starting alone satisfies the check just above.
        if (c.starts)
            EXPECT_TRUE(testsupport::runUntil([&] { return service.isRunning(); })) << "the service did not answer";
        // A start that failed says why here.
        for (auto& line : env.log)
            EXPECT_EQ(line.find("speech service"), std::string::npos) << line;
        EXPECT_FALSE(app.screen->readAloud().isSpeaking());
        EXPECT_FALSE(SessionBase::isSessionPrepared());
        service.stop();
    }
}

TEST(LifeCycle, EveryStateChangeReachesTheControllerThenTheAnalyticsSession)
{
    StartUpEnvironment env;
    LaunchedApplication app(env);
    auto& screen = *app.screen;
    auto& analytics = AnalyticsSession::sharedAnalyticsSession();
    // The text copy sits in the documents folder under the editor's title plus .txt; whether it
    // exists after a step tells whether that step saved the session.
    std::string documentCopy = path::appendingPathComponent(Folders::documents(), screen.documentEditor().titleField()->text() + ".txt");

    struct Step {
        const char* what;
        std::function<void()> event;
        bool monitors;
        bool sessionSaved;
        bool analyticsOpen;
        int analyticsSessions;
        int uploadsAdded;
    };
    // The steps run in order on one application, so analytics counts carry over: the 30-second
    // return stays in session 1, the 90-second one opens session 2. An interruption saves the
    // session but keeps analytics open and uploads nothing.
    const Step steps[] = {
        { "background", [&] { app.harness.goToBackground(); }, false, true, false, 1, 1 },
        { "back after 30 s",
            [&] {
                env.time.advance(30);
                app.harness.returnToForeground();
            },
            true, false, true, 1, 1 },
        { "system alert over the application", [&] { app.harness.interrupt(); }, true, true, true, 1, 0 },
        { "background again", [&] { app.harness.goToBackground(); }, false, true, false, 1, 1 },
        { "back after 90 s",
            [&] {
                env.time.advance(90);
                app.harness.returnToForeground();
            },
            true, false, true, 2, 1 },
        { "termination", [&] { app.harness.terminate(); }, false, false, false, 2, 1 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Uploads are counted per step, so uploadsAdded is the difference across this one event.
        int uploadsBefore = analytics.uploadCount();
        (void)FileManager::removeItem(documentCopy);
        // Hidden before each event, so finding it shown afterwards proves this step's session save
        // showed it.
        screen.readAloud().views().stopDownloadingMP3->setHidden(true);
        step.event();
        EXPECT_EQ(monitorsRunning(screen), step.monitors);
        // A saved session stores the open document, whose text copy is rewritten.
        EXPECT_EQ(FileManager::fileExists(documentCopy), step.sessionSaved);
        if (step.sessionSaved) {
            EXPECT_FALSE(screen.readAloud().views().stopDownloadingMP3->isHidden());
            EXPECT_FALSE(screen.sessionLifeCycle().notDone());
        }
        EXPECT_EQ(analytics.isSessionOpen(), step.analyticsOpen);
        EXPECT_EQ(analytics.sessionCount(), step.analyticsSessions);
        EXPECT_EQ(analytics.uploadCount() - uploadsBefore, step.uploadsAdded);
        EXPECT_TRUE(screen.documentEditor().readAloudButton()->isEnabled());
        EXPECT_FALSE(Application::shared().isIdleTimerDisabled());
    }
    EXPECT_FALSE(screen.documentEditor().isFullScreen());
}

// On the desktop a window out of sight (hidden or minimised) is the background of the
// usage session: it closes, and continues when the window is back within the time-out.
TEST(LifeCycle, AWindowOutOfSightIsTheAnalyticsSessionsBackground)
{
    StartUpEnvironment env;
    LaunchedApplication app(env);
    auto& analytics = AnalyticsSession::sharedAnalyticsSession();
    // Posts the window notifications directly, without the harness, so the application itself
    // never changes state.
    auto post = [](const char* name) { NotificationCenter::defaultCenter().post(name); };
    struct Step {
        const char* what;
        double after;
        const char* notification;
        bool open;
        int sessions;
        int uploadsAdded;
    };
    // Each hide and each return adds one upload; with the sixty-second time-out, shown after 30 s
    // keeps one session and restored after 90 s makes it two.
    const Step steps[] = {
        { "hidden", 0, kWindowDidEnterBackgroundNotification, false, 1, 1 },
        { "shown after 30 s", 30, kWindowWillEnterForegroundNotification, true, 1, 1 },
        { "minimised", 0, kWindowDidEnterBackgroundNotification, false, 1, 1 },
        { "restored after 90 s", 90, kWindowWillEnterForegroundNotification, true, 2, 1 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const int uploadsBefore = analytics.uploadCount();
        env.time.advance(step.after);
        post(step.notification);
        EXPECT_EQ(analytics.isSessionOpen(), step.open);
        EXPECT_EQ(analytics.sessionCount(), step.sessions);
        EXPECT_EQ(analytics.uploadCount() - uploadsBefore, step.uploadsAdded);
        EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Active) << "the program itself runs on";
    }

    // Gone to the background for real, the window's news changes nothing more.
    app.harness.goToBackground();
    // Once the application itself is in the background, the count is kept to show that the
    // window's foreground notification opens no session.
    const int sessions = analytics.sessionCount();
    post(kWindowWillEnterForegroundNotification);
    EXPECT_FALSE(analytics.isSessionOpen());
    EXPECT_EQ(analytics.sessionCount(), sessions);
}

TEST(LifeCycle, HandedOverURLsOpenOnlyWebAddressesInPaneThreeAndTextFilesAsDocuments)
{
    std::string folder = Folders::temporary();
    std::string notes = path::appendingPathComponent(folder, "notes.md");
    std::string upper = path::appendingPathComponent(folder, "NOTES.TXT");
    std::string large = path::appendingPathComponent(folder, "large.txt");
    ASSERT_TRUE(FileManager::writeText(notes, "# Plan\n\nwrite *more*").ok());
    ASSERT_TRUE(FileManager::writeText(upper, "shouting").ok());
    // Handed-over files above 10 MiB do not become documents.
    ASSERT_TRUE(FileManager::writeData(large, std::string(10 * 1024 * 1024 + 1, 'a')).ok());
    // Nor does what is no plain file, or a link: a pipe would hold the reader for good, a
    // device feed it without end, a key become a document unseen.
    std::string pipe = path::appendingPathComponent(folder, "pipe.txt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string zeros = path::appendingPathComponent(folder, "zeros.txt");
    std::filesystem::create_symlink("/dev/zero", zeros);
    std::string secretFolder = path::appendingPathComponent(folder, "private");
    ASSERT_TRUE(FileManager::createDirectory(secretFolder).ok());
    ASSERT_TRUE(FileManager::writeText(path::appendingPathComponent(secretFolder, "id_key"), "secret key").ok());
    // The link lives in a folder apart from the key, so the key file is reached only through that
    // link.
    std::string handed = path::appendingPathComponent(folder, "handed");
    ASSERT_TRUE(FileManager::createDirectory(handed).ok());
    std::string keyLink = path::appendingPathComponent(handed, "key.txt");
    std::filesystem::create_symlink(path::appendingPathComponent(secretFolder, "id_key"), keyLink);

    // TooLarge covers every refusal that shows a toast, not only the size one; for it, expected
    // holds the start of the toast's text.
    enum class Outcome { Pane3, Document, Nothing, TooLarge };
    struct Case {
        std::string url;
        Outcome outcome;
        std::string expected; // the address pane 3 loads, or the new document's title
    };
    // Under the custom scheme a bare host is loaded as http and a full https address is kept,
    // while a scheme without // or a script address opens nothing. Of the two text files, the
    // upper-case NOTES.TXT opens nothing and notes.md becomes a document titled by its base name.
    const Case cases[] = {
        { "tellora4s://example.org/page", Outcome::Pane3, "http://example.org/page" },
        { "tellora4s://https://secure.example.org/a?b=c", Outcome::Pane3, "https://secure.example.org/a?b=c" },
        { "tellora4s:example.org", Outcome::Nothing, "" },
        { "tellora4s://javascript:alert(1)", Outcome::Nothing, "" },
        { "cs-q7tnw2hd0zr8kbe://1/connect?oauth_token=t&oauth_token_secret=s&uid=1", Outcome::Nothing, "" },
        { "http://example.org/readme.txt", Outcome::Pane3, "http://example.org/readme.txt" },
        { "https://example.org/", Outcome::Pane3, "https://example.org/" },
        { "ftp://example.org/file", Outcome::Nothing, "" },
        { "javascript:alert(1)", Outcome::Nothing, "" },
        { net::URL::fileURL(upper).absoluteString(), Outcome::Nothing, "" },
        { net::URL::fileURL(notes).absoluteString(), Outcome::Document, "notes" },
        { net::URL::fileURL(path::appendingPathComponent(folder, "missing.txt")).absoluteString(), Outcome::Nothing, "" },
        { net::URL::fileURL(large).absoluteString(), Outcome::TooLarge, "The file is too large to open as a document." },
        { net::URL::fileURL(pipe).absoluteString(), Outcome::TooLarge, "pipe.txt is not a regular file and was not opened." },
        { net::URL::fileURL(zeros).absoluteString(), Outcome::TooLarge, "zeros.txt is reached through the link " + zeros },
        { net::URL::fileURL(keyLink).absoluteString(), Outcome::TooLarge, "key.txt is reached through the link " + keyLink },
    };
    // A fresh environment and application for each case, so one case's document or loaded page
    // cannot carry into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        StartUpEnvironment env;
        LaunchedApplication app(env);
        auto& screen = *app.screen;
        auto& editor = screen.documentEditor();
        env.time.advance(1);
        std::string titleBefore = editor.titleField()->text();
        std::string textBefore = editor.textView()->text();

        EXPECT_TRUE(app.harness.openURL(c.url));
        env.time.advance(1);
        // Handed-over files are read in the background; checks start only once no reading is
        // underway.
        ASSERT_TRUE(testsupport::runUntil([] { return HandedOverFile::readingsUnderway() == 0; }));

        // Any outcome other than Pane3 must leave pane 3 without a request at all.
        EXPECT_EQ(pane3Address(screen), c.outcome == Outcome::Pane3 ? std::optional<std::string>(c.expected) : std::nullopt);
        if (c.outcome == Outcome::Document) {
            EXPECT_EQ(editor.titleField()->text(), c.expected);
            EXPECT_EQ(editor.textView()->text(), "# Plan\n\nwrite *more*");
            // rfind at 0 checks a prefix: the counter begins with chars, words and lines joined by
            // no-break spaces, and the text has 20 characters: 6 in the first line, 2 newlines, 12
            // in the last.
            EXPECT_EQ(editor.counterLabel()->text().rfind("chars:\u00A020 words:\u00A03 lines:\u00A0", 0), 0u);
            // In the library at once, not only when the run ends.
            auto documents = screen.library().getLumoRecords_filter("scribels_table", "");
            auto imported = std::find_if(documents.begin(), documents.end(), [](const LumoItem& item) { return item.title == "notes"; });
            ASSERT_NE(imported, documents.end());
            EXPECT_EQ(imported->scribelContent, "# Plan\n\nwrite *more*");
        } else {
            EXPECT_EQ(editor.titleField()->text(), titleBefore);
            EXPECT_EQ(editor.textView()->text(), textBefore);
        }
        // Exactly one toast for a refused file, none for any other outcome.
        EXPECT_EQ(ToastManager::sharedManager().displayedNotifications(), c.outcome == Outcome::TooLarge ? 1 : 0);
        if (c.outcome == Outcome::TooLarge) {
            auto shown = ToastManager::sharedManager().shownButtons();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown.front()->notification()->description().rfind(c.expected, 0), 0u)
                << shown.front()->notification()->description();
        }
        // Neither the activity indicator nor the linked session may be left on by any case.
        EXPECT_FALSE(SHRActivityIndicator::currentIndicator().isShown());
        EXPECT_FALSE(CSSession::sharedSession()->isLinked());
    }
}

namespace {

// The library's folder on a small file system of its own, which the test fills to the last
// byte, when this process may mount one; otherwise the library refuses every update of a
// document, as a full disk makes it.
class FullableLibraryDisk {
public:
    // The folder is read once here, so the environment must already set the documents folder
    // before the disk is made.
    FullableLibraryDisk() : m_folder(Folders::documents())
    {
        // Mounting needs privilege; when it fails m_mounted stays false and fill and free use the
        // trigger instead. The mount caps the folder at 4 MiB with owner-only access.
        m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0700") == 0;
    }
    ~FullableLibraryDisk()
    {
        // MNT_DETACH detaches at once even while the library still has files open in the folder.
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    void fill()
    {
        if (!m_mounted) {
            // Aborts every UPDATE on scribels_table with a disk-full error while inserts still
            // pass, which is why the tests save a document once before filling.
            sql("CREATE TRIGGER refuse_updates BEFORE UPDATE ON scribels_table BEGIN SELECT RAISE(ABORT, 'disk full'); END");
            return;
        }
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        // Writes 4 KiB blocks until one fails, then single bytes until those fail too, so the room
        // left after the last whole block is taken as well.
        while (::write(fd, block.data(), block.size()) > 0) { }
        while (::write(fd, "f", 1) > 0) { }
        // The final failing write must fail for lack of space; any other error would mean the disk
        // was not filled.
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
    }
    void free()
    {
        // Deleting the filler returns all the room; dropping the trigger lets updates through
        // again.
        if (m_mounted)
            ::unlink(filler().c_str());
        else
            sql("DROP TRIGGER refuse_updates");
    }

private:
    std::string filler() const { return path::appendingPathComponent(m_folder, "filler"); }
    // Opens the library file with a connection of its own, beside the application's; a failed open
    // returns early through the assertion.
    void sql(const char* statement) const
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path::appendingPathComponent(m_folder, ".lumorande.sqlite").c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, statement, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }

    std::string m_folder;
    bool m_mounted { false };
};

}

// With the disk full the open document's last edit could not be saved: a file handed over
// then waits, the edit stays in the editor, and the file opens once the document is saved.
TEST(LifeCycle, AHandedOverFileWaitsForTheDocumentWhoseEditCouldNotBeSaved)
{
    const std::string handed = path::appendingPathComponent(Folders::temporary(), "handed.txt");
    ASSERT_TRUE(FileManager::writeText(handed, "the handed-over text").ok());
    StartUpEnvironment env;
    FullableLibraryDisk disk;
    LaunchedApplication app(env);
    auto& screen = *app.screen;
    auto& editor = screen.documentEditor();
    env.time.advance(1);
    editor.titleField()->setText("Draft");
    editor.textView()->setText("first words");
    // This first save, made while there is room, puts the document in the library, so the later
    // save is an update, which both the full disk and the trigger refuse.
    editor.saveScribel();
    ASSERT_FALSE(editor.lastEditUnsaved());

    disk.fill();
    editor.textView()->setText("first words and an edit the full disk refused");
    editor.saveScribel();
    ASSERT_TRUE(editor.lastEditUnsaved());
    // The file is handed over while the refused edit is still only in the editor.
    EXPECT_TRUE(app.harness.openURL(net::URL::fileURL(handed).absoluteString()));
    env.time.advance(1);
    ASSERT_TRUE(testsupport::runUntil([] { return HandedOverFile::readingsUnderway() == 0; }));
    EXPECT_EQ(editor.titleField()->text(), "Draft");
    EXPECT_EQ(editor.textView()->text(), "first words and an edit the full disk refused");
    // Any toast with the waiting text counts, whatever else has been shown before it.
    bool toldToWait = false;
    for (const auto& shown : ToastManager::sharedManager().shownButtons())
        toldToWait
            = toldToWait || shown->notification()->description() == "handed opens as soon as your document can be saved in the library.";
    EXPECT_TRUE(toldToWait);

    // Room again: the edit is saved, then the file opens as a document of its own.
    disk.free();
    // Ten seconds of virtual time give the editor room to save the edit and then open the waiting
    // file.
    env.time.advance(10);
    EXPECT_EQ(editor.titleField()->text(), "handed");
    EXPECT_EQ(editor.textView()->text(), "the handed-over text");
    auto documents = screen.library().getLumoRecords_filter("scribels_table", "");
    auto contentOf = [&](const std::string& title) {
        auto found = std::find_if(documents.begin(), documents.end(), [&](const LumoItem& item) { return item.title == title; });
        return found == documents.end() ? std::optional<std::string>() : found->scribelContent;
    };
    // Both documents are in the library: the draft with its refused edit, saved at last, and the
    // handed-over file.
    EXPECT_EQ(contentOf("Draft"), "first words and an edit the full disk refused");
    EXPECT_EQ(contentOf("handed"), "the handed-over text");
}

// With the disk full a new document would take the place of the text the library refused:
// the text stays, the person is told, and it is saved once there is room.
TEST(LifeCycle, ANewDocumentNeverTakesThePlaceOfTextTheFullDiskRefused)
{
    StartUpEnvironment env;
    FullableLibraryDisk disk;
    LaunchedApplication app(env);
    auto& screen = *app.screen;
    auto& editor = screen.documentEditor();
    env.time.advance(1);
    editor.titleField()->setText("Draft");
    editor.textView()->setText("first words");
    editor.saveScribel();
    ASSERT_FALSE(editor.lastEditUnsaved());
    auto told = [](const std::string& text) {
        const auto shown = ToastManager::sharedManager().shownButtons();
        return std::any_of(shown.begin(), shown.end(), [&](const auto& button) { return button->notification()->description() == text; });
    };

    disk.fill();
    editor.textView()->setText("first words and an edit the full disk refused");
    // Asked for a new document while the last edit is unsaved, the editor keeps the title and text
    // in place.
    editor.createNewScribel();
    EXPECT_EQ(editor.titleField()->text(), "Draft");
    EXPECT_EQ(editor.textView()->text(), "first words and an edit the full disk refused");
    EXPECT_TRUE(editor.lastEditUnsaved());
    EXPECT_TRUE(told("Your document could not be saved in the library, so it stays open with your text. It is saved as soon as "
                     "there is room."));

    // Room again: the retry saves the text, and a new document can be made.
    disk.free();
    // Advancing exactly the editor's retry interval runs one retry, which now succeeds.
    env.time.advance(DocumentEditor::kUnsavedRetry);
    EXPECT_FALSE(editor.lastEditUnsaved());
    EXPECT_TRUE(told("Your document is saved in the library now."));
    auto documents = screen.library().getLumoRecords_filter("scribels_table", "");
    auto draft = std::find_if(documents.begin(), documents.end(), [](const LumoItem& item) { return item.title == "Draft"; });
    ASSERT_NE(draft, documents.end());
    EXPECT_EQ(draft->scribelContent, "first words and an edit the full disk refused");
    // With the edit saved, a new document can now replace the editor's contents.
    editor.createNewScribel();
    EXPECT_EQ(editor.textView()->text(), "");
}

TEST(LifeCycle, AMemoryWarningResetsThePanesOnlyBelowTwoThousandKiB)
{
    struct Case {
        std::uint64_t freeKiB;
        bool reset;
    };
    // 2000 KiB free is the boundary and leaves the panes alone; 1999 KiB resets them.
    for (const Case& c : { Case { 2000, false }, Case { 1999, true } }) {
        SCOPED_TRACE(c.freeKiB);
        StartUpEnvironment env;
        DeviceInfo::override({ .freeMemoryKiB = std::optional<std::uint64_t>(c.freeKiB) });
        LaunchedApplication app(env);
        auto& screen = *app.screen;
        screen.memoryMonitor().start();
        // Pane 2's view is hidden before the warning, so the checks on it show what the reset does
        // to a pane out of sight.
        screen.paneView(2)->setHidden(true);
        env.time.advance(1);

        app.harness.memoryWarning();
        env.time.advance(1);

        EXPECT_TRUE(env.logged("Application memory warning"));
        EXPECT_EQ(screen.webPanes().pane(1)->views().logoGoogle->isHidden(), c.reset);
        EXPECT_EQ(screen.webPanes().pane(2)->views().title->isHidden(), c.reset);
        auto pane2 = screen.paneWebView(2);
        // A reset pane 2 has about:blank as its request; an untouched one has no such request.
        EXPECT_EQ(pane2->request() && pane2->request()->url().absoluteString() == "about:blank", c.reset);
        // Whether or not the panes are reset, the panes area still takes touches.
        EXPECT_TRUE(screen.panesArea()->isUserInteractionEnabled());
        auto shown = ToastManager::sharedManager().shownButtons();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.front()->notification()->title(), "Memory Warning");
        // The toast's description is the free amount in KiB followed by one space.
        EXPECT_EQ(shown.front()->notification()->description(), std::to_string(c.freeKiB) + " ");
    }
}
