#pragma once

// The main screen as a test drives it: built the way the interface makes it (its view
// loaded, construction run), handing out the features that own what a person sees, and a
// few things a person does that belong to the screen as a whole. Tests ask the features;
// only this entry knows the controller that holds them, so a change to the controller's
// header does not rebuild them. Make the start-up environment
// (mainscreen/StartUpEnvironment.h) first.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AdBannerSlot;
class CloudStoreCommands;
class CommandSheetActions;
class CommandSheet;
class Curtains;
class DbManager;
class DocumentEditor;
class FindOnPage;
class Halo;
class InPageScripts;
class Launcher;
class LibraryRecording;
class LoadFilter;
class LookUps;
class LumorandeAppDelegate;
class LumorandeViewController;
class MemoryMonitor;
class NetworkMonitor;
class PageTranslator;
class PageCommands;
class PageGestures;
class PaneLayout;
class Popovers;
class PVPopoverControllerDelegate;
class PushToTalk;
class ReadAloud;
class ReadingList;
class ScreenWindow;
class SessionLifeCycle;
class Sharing;
class Sketch;
class TextStylePicking;
class ToolBarSlides;
class URLBar;
class WebPanes;
class WebsitesStrip;

namespace platform {
class AdBanner;
class Responder;
class View;
class ViewController;
class WebView;
}

namespace testsupport {

class MainScreenUnderTest {
public:
    MainScreenUnderTest();
    // Built the same way, writing down the construction steps whose order matters as they
    // run: each library row built ("row bookmarks_table while booting") and the session
    // restore ("restore with the library open").
    explicit MainScreenUnderTest(std::vector<std::string>& constructionSteps);
    // The screen a launched application shows (its delegate's view controller).
    explicit MainScreenUnderTest(LumorandeAppDelegate& launched);
    ~MainScreenUnderTest();
    MainScreenUnderTest(const MainScreenUnderTest&) = delete;
    MainScreenUnderTest& operator=(const MainScreenUnderTest&) = delete;

    // ---- The screen ----
    std::shared_ptr<platform::View> view() const;
    // The screen shown over the main screen (a mail, the phone's style picker), if any.
    std::shared_ptr<platform::ViewController> presentedScreen() const;
    void dismissPresentedScreen();
    // The curtain that catches taps under a popover, and the one that covers the panes
    // while the main tool bar is lowered.
    std::shared_ptr<platform::View> tapCurtain() const;
    std::shared_ptr<platform::View> frontCurtain() const;
    std::shared_ptr<platform::AdBanner> banner() const;
    // The panes' area and the main tool bar above it.
    std::shared_ptr<platform::View> panesArea() const;
    std::shared_ptr<platform::View> mainToolBar() const;
    // The browser buttons, which give way to the speech export's bar.
    std::shared_ptr<platform::View> browserButtons() const;
    bool areBrowserButtonsShown() const;
    // The height the screen's contents have, in either orientation.
    double availableHeight() const;
    // The delayed calls the screen has waiting on the run loop.
    std::size_t delayedCallsPending() const;
    // What the interface's outlet of this name holds; null while unset or for no outlet.
    std::shared_ptr<platform::Responder> outlet(const std::string& name) const;
    // Whether the screen answers to an action the interface definition names, and whether it
    // takes an outlet of this name (binding nothing to it).
    bool hasAction(const std::string& name) const;
    // Every action the screen answers to, its features' own included.
    std::vector<std::string> actionNames() const;
    bool acceptsOutlet(const std::string& name);
    // Where the screen's command sheets report the row a person chose.
    std::function<void(const CommandSheet&, int)> sheetCommandHandler() const;

    // ---- The panes ----
    // Starts a top-level load of the address in the pane.
    void loadInPane(int pane, const std::string& address);
    std::shared_ptr<platform::View> paneView(int pane) const;
    std::shared_ptr<platform::WebView> paneWebView(int pane) const;
    bool isPaneTranslated(int pane) const;
    // The pane becomes the current one, showing a read-later copy in reader mode.
    void showReaderCopyInPane(int pane, const std::string& title, const std::string& fileAddress);

    // ---- The features ----
    CloudStoreCommands& cloudStoreCommands() const;
    DocumentEditor& documentEditor() const;
    Halo& halo() const;
    Launcher& launcher() const;
    LibraryRecording& libraryRecording() const;
    LoadFilter& loadFilter() const;
    NetworkMonitor& networkMonitor() const;
    Popovers& popovers() const;
    // What hears the screen's popovers go.
    std::shared_ptr<PVPopoverControllerDelegate> popoverDelegate() const;
    PushToTalk& pushToTalk() const;
    ReadAloud& readAloud() const;
    ScreenWindow& screenWindow() const;
    SessionLifeCycle& sessionLifeCycle() const;
    Sharing& sharing() const;
    Sketch& sketch() const;
    TextStylePicking& textStylePicking() const;
    ToolBarSlides& toolBarSlides() const;
    // The documents, bookmarks and copies the screen keeps.
    DbManager& library() const;
    // The sheets' commands: the handler the screen's sheets are made with, and their run.
    CommandSheetActions& commandSheetActions() const;
    // The command URLs the panes take and carry out.
    PageCommands& pageCommands() const;
    ReadingList& readingList() const;
    AdBannerSlot& adBannerSlot() const;
    Curtains& curtains() const;
    FindOnPage& findOnPage() const;
    // The scripts the screen puts into pages.
    const InPageScripts& inPageScripts() const;
    PageTranslator& pageTranslator() const;
    LookUps& lookUps() const;
    PageGestures& pageGestures() const;
    PaneLayout& paneLayout() const;
    URLBar& urlBar() const;
    WebPanes& webPanes() const;
    WebsitesStrip& websitesStrip() const;
    // Withdraws the screen's delayed call of that name ("firstTimeLaunchWelcome", ...).
    void cancelDelayedCall(const std::string& name);
    MemoryMonitor& memoryMonitor() const;

    // ---- What a person does ----
    // Chooses the halo menu's item of this command key ("setTTSLangKey", ...).
    void pressHaloCommand(const std::string& key);
    // Taps an icon of the launcher: the record at `orderIndex` of its `type` ("scribel", ...).
    void tapLauncherIcon(int orderIndex, const std::string& type);
    // Another program hands the application an address; false when it was not taken.
    bool handOverURL(const std::string& url);
    // The device's network comes or goes, as the reachability monitors would say.
    void setDeviceConnected(bool connected);
    // Whether the screen takes the device to be online.
    bool isDeviceConnected() const;
    // A page's script hands the pane's web view a message (a command URL, a batch of text).
    void postPageMessage(int pane, const std::string& message);
    // A command URL reaches the screen the way the panes' own links hand them over.
    bool sendPageCommand(const std::string& command);
    // The pane shows the New Tab page.
    void openNewTabPage(int pane);
    // Chooses a halo menu item that is shown dimmed.
    void pressDisabledHaloCommand(const std::string& key);
    // Adds the page of the current pane to the library, as the add button does.
    void addCurrentPageToLibrary();
    // Mails the text selected on a page, as the selection menu's mail item does.
    void mailSelectedText();
    // Opens the URL bar for the pane, as its bar's address button does.
    void openURLBar(int pane);
    // A pop-up notice over the screen for this many seconds.
    void showNotice(const std::string& title, const std::string& text, double seconds);

private:
    std::shared_ptr<LumorandeViewController> m_controller;
};

}
