#pragma once

// LumorandeViewController: the one controller of the main screen. It holds the screen's
// features, each a class that owns its state, and wires them together at construction.
// A feature takes its own events and actions, and callers ask it; the controller keeps
// what the platform calls on it and what joins features. Its operations and its side of
// the features' host interfaces are in a few files beside this header
// (src/mainscreen/LumorandeViewController+<name>.cpp, "+<name>.cpp" below), grouped by the
// features they serve; few files include this header, so a change to it rebuilds little.
//
//   features of mainscreen/:
//               +Construction    construction, the settings read back; the curtains (Curtains), the banner
//                                (AdBannerSlot), reachability (NetworkMonitor), free memory
//               +Outlets         the interface's outlets and actions
//               +SessionLifeCycle life cycle and session (SessionLifeCycle), URLs
//                                handed over, memory warnings, pop-up notifications
//               +Launcher        the launcher (Launcher.h: its rows, show and hide, editing,
//                                search), opening a library item from its icon, adding the
//                                current page to the library, recording (LibraryRecording)
//               +Halo            the halo (Halo.h: its commands, languages, triggers, reading
//                                settings, the about screen), its sheets, sharing (Sharing)
//                                and link shortening
//               +Window          rotation, keyboard, main-view touches (ScreenWindow), drawn
//                                popovers (Popovers), the tool bar slides (ToolBarSlides), the
//                                previous and next websites strip (WebsitesStrip)
//   of browser/:
//               +WebPanes        the panes (WebPanes.h: web views, history, tabs, back,
//                                forward, reload, stop, user agent, the shared tool bar), their
//                                layout (PaneLayout), the URL bar and web search (URLBar), the
//                                New Tab page, the text fields' delegates connected
//               +PageLoading     load filter and page-load events (LoadFilter), in-page
//                                command URLs (PageCommands), page and document translation
//                                (PageTranslator), the panes' web-view delegate
//                                (PaneWebDelegate)
//               +PageTools       find on page (FindOnPage), holds, taps, the link sheet,
//                                swipes and drags (mainscreen/PageGestures), look-ups (LookUps), feed
//                                pages, reader mode, read-later copies (ReadingList)
//   of editor/:
//               +Editor          the document editor (DocumentEditor.h: the open document,
//                                saving, keys, layouts, window shapes, preview, export), the
//                                text style picker (TextStylePicking), the sketch (Sketch)
//   of speech/:
//               +Speech          read-aloud, voices, avatar, MP3 export (ReadAloud),
//                                push-to-talk (PushToTalk)
//   of cloudstore/:
//               +CloudStore      cloud store commands (CloudStoreCommands)
//
// The interface definition "LumorandeViewController" makes the view tree and fills the
// outlets; asking for the view runs viewDidLoad, the whole construction. Main thread only.

#include "mainscreen/AdBannerSlot.h"
#include "mainscreen/ControllerOutlets.h"
#include "mainscreen/Curtains.h"
#include "mainscreen/Halo.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/LibraryRecording.h"
#include "mainscreen/MainScreenDevice.h"
#include "mainscreen/MainScreenNotices.h"
#include "mainscreen/MemoryMonitor.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/Popovers.h"
#include "mainscreen/ScreenWindow.h"
#include "mainscreen/SessionLifeCycle.h"
#include "mainscreen/Sharing.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToolBarSlides.h"
#include "mainscreen/WebsitesStrip.h"
#include "views/PVPopoverController.h"

#include "browser/FindOnPage.h"
#include "browser/InPageScripts.h"
#include "browser/LoadFilter.h"
#include "browser/LookUps.h"
#include "browser/PageCommands.h"
#include "browser/PageTranslator.h"
#include "browser/PaneLayout.h"
#include "browser/ReadingList.h"
#include "browser/URLBar.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "editor/Sketch.h"
#include "editor/TSTextStylePickerViewController.h"
#include "editor/TextStylePicking.h"
#include "http/NetHTTPRequestDelegate.h"
#include "mainscreen/PageGestures.h"
#include "speech/PVPopoverContentViewController.h"
#include "speech/ReadAloud.h"
#include "speech/avatar/MVMorphProject.h"

#include "library/LumoItem.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/net/URLRequest.h"
#include "platform/services/ImagePickerController.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/ui/ActionRegistry.h"
#include "platform/ui/AdBanner.h"
#include "platform/ui/InterfaceBuilder.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebViewDelegate.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class DbManager;
class BodyDownload;
class CommandSheet;
class CommandSheetActions;
class PageTranslator;
class PaneWebDelegate;
class FPFeedParser;
struct FPFeedInfo;
struct FPFeedItem;
struct FPFeedParserDelegate;
class ThumbImageView;
struct ThumbImageViewDelegate;
class FileHelper;
class TTSSession;
class DialogSession;
class PushToTalk;
class NetworkMonitor;

namespace platform {
namespace net {
class URLResponse;
}
class ActionSheet;
class ActionSheetDelegate;
class Image;
class Timer;
class ActivityIndicator;
class Button;
class ImageView;
class Label;
class ProgressView;
class ScrollView;
class SegmentedControl;
class TextField;
class TextView;
class TextViewDelegate;
class Image;
class Font;
class Color;
class Toolbar;
class UndoManager;
class View;
class Layer;
class WebView;
class GestureRecognizer;
}

// The cloud store's commands, which the controller holds.
class CloudStoreCommands;

class LumorandeViewController : public platform::ViewController,
                                public platform::Bindable,
                                public ToastNotificationDelegate,
                                public PVPopoverControllerDelegate {
public:
    static constexpr long kNoOpenDocumentTag = DocumentEditor::kNoOpenDocumentTag;
    static constexpr const char* kTellAlertTitle = ScreenNotices::kTellTitle;
    static constexpr const char* kNotConnectedText = "Not connected to the Internet.";

    LumorandeViewController();
    ~LumorandeViewController() override;

    // The curtains over the screen (mainscreen/Curtains), the advertising banner
    // (mainscreen/AdBannerSlot) and the previous and next websites strip
    // (mainscreen/WebsitesStrip); callers and the interface's actions ask them.
    Curtains& curtains() { return *m_curtains; }
    const Curtains& curtains() const { return *m_curtains; }
    AdBannerSlot& adBannerSlot() { return *m_adBannerSlot; }
    const AdBannerSlot& adBannerSlot() const { return *m_adBannerSlot; }
    WebsitesStrip& websitesStrip() { return *m_websitesStrip; }
    const WebsitesStrip& websitesStrip() const { return *m_websitesStrip; }

    // ---- How the device stands, as every feature that takes it asks (screen/ScreenDevice.h) ----
    ScreenDevice& device() { return m_device; }
    // ---- Notices, as every feature that takes them asks (screen/ScreenNotices.h) ----
    ScreenNotices& notices() { return m_notices; }

    // ---- Web panes, the current pane and navigation (browser/WebPanes.h) ----
    WebPanes& webPanes() { return *m_webPanes; }
    const WebPanes& webPanes() const { return *m_webPanes; }

    // ---- Halo menus (mainscreen/Halo.h) ----
    Halo& halo() { return *m_halo; }
    const Halo& halo() const { return *m_halo; }

    // ---- Launcher (mainscreen/Launcher.h) ----
    Launcher& launcher() { return *m_launcher; }
    const Launcher& launcher() const { return *m_launcher; }

    // ---- Document editor (editor/DocumentEditor.h; its roles in +Editor.cpp) ----
    DocumentEditor& documentEditor() { return *m_documentEditor; }
    const DocumentEditor& documentEditor() const { return *m_documentEditor; }

    // The in-page scripts, read once by +Construction.cpp.
    const InPageScripts& inPageScripts() const { return m_inPageScripts; }

    // ---- Library (made by +Construction.cpp) ----
    std::unique_ptr<FileHelper> fileHelper;
    std::unique_ptr<DbManager> dbManager;

    // ---- Construction and shell (+Construction.cpp) ----
    // The view loads from the interface definition of this name, which the interface
    // builder registers (mainscreen::registerInterfaces) before a controller is made.
    static constexpr const char* kInterfaceName = "LumorandeViewController";
    void loadView() override;
    void viewDidLoad() override;
    static bool isPad();
    static int getRandomWith_and(int low, int span);
    void MSG_ToastDisplayer(const std::string& pane);
    void dispatchFirstTouchAtPoint(platform::Point point);
    void lumorandeContextMenu();
    void contextualMenuDidHide();
    void handleError(const platform::Error& error);
    // The first-run values, the user-defaults fallbacks of the editor font.
    static std::string firstRunFontSize();
    static std::string firstRunFontType();
    // Black written as text, "%f,%f,%f,%f".
    static std::string colorAsText(const platform::Color& color);
    // The four parts of a "%f,%f,%f,%f" colour, or nothing when the text is not that.
    static std::optional<platform::Color> colorFromText(const std::string& text);

    // Bindable: the interface definition fills outlets by name and connects its controls
    // to the actions named in the registry, which each feature fills with its own and the
    // controller with the screen's (+Outlets.cpp).
    bool setOutlet(const std::string& name, const platform::InterfaceObject& object) override;
    Action actionNamed(const std::string& name) override;
    // Sets the outlet when `object` is given; answers what it holds, or nothing for a name
    // that is no outlet (mainscreen/ControllerOutlets.h lists the names).
    std::optional<std::shared_ptr<platform::Responder>> bindOutlet(const std::string& name, const platform::InterfaceObject* object);

    // ---- Life cycle and URLs handed over (mainscreen/SessionLifeCycle, forwarded by
    // +SessionLifeCycle.cpp) ----
    SessionLifeCycle& sessionLifeCycle() { return *m_sessionLifeCycle; }
    const SessionLifeCycle& sessionLifeCycle() const { return *m_sessionLifeCycle; }
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillTerminate();
    bool handleOpenURL(const std::string& url);
    void openRegisteredSchemeURL(const platform::net::URL& url);
    void importHandedOverTextFile(const platform::net::URL& url);
    // Imports the text as a new document once the open one is saved (at once when it is).
    void importOnceTheOpenDocumentIsSaved(const std::string& documentText, const std::string& title, bool toldToWait);
    // A new document with this text and title, stored in the library in one transaction;
    // false when it could not be stored.
    bool importDocument(const std::string& documentText, const std::string& title);
    void didReceiveMemoryWarning() override;
    void setView(std::shared_ptr<platform::View> view) override;
    void viewDidUnload() override;
    void releaseSubviews();
    // Handed-over files larger than this, or not read within the time limit (seconds), do
    // not become documents.
    static constexpr std::uint64_t kMaxHandedOverFileBytes = 10 * 1024 * 1024;
    static constexpr double kHandedOverFileTimeLimit = 10;

    // ---- Pop-up notifications (+SessionLifeCycle.cpp) ----
    void popupToastNotification_desc_displaytime(const std::string& title, const std::string& description, double displaytime);
    void noNetworkAlert(const std::string& ignored = {});

    // ---- Session (SessionLifeCycle, forwarded by +SessionLifeCycle.cpp) ----
    // Construction's last two steps of its own are virtual so that a test can follow them.
    void saveSession();
    // Keeps "Last Session" current while the program runs (when the window stops being the
    // active one, and every few minutes after changes), without the exit's side effects.
    void checkpointSession();
    virtual void avatarAndLastSessionLaunch();
    void firstTimeLaunchWelcome();

    // ---- Launcher (+Launcher.cpp): its operations are the feature's own, callers ask
    // launcher(). What stays here joins it to the panes, the editor and the library. ----
    // The rows' rebuilding is virtual so that a test can follow construction's steps.
    virtual void addIconsToScrollView(const std::string& table);
    // Adding the current page to the library (+Launcher.cpp).
    void addNewIcon();
    void addNewIcon1();
    void addNewIcon2();
    void addNewIcon3();
    // Opening an item.
    void didPressIconButton_type(int orderIndex, const std::string& type);
    void showBrowsersContent_type_browserID(int orderIndex, const std::string& type, int pane);
    // Shows a bookmark's page, a feed's entries or a read-later copy in the pane
    // (+Launcher.cpp); a missing copy or address is told to the user.
    void openLibraryRecordInPane(const LumoItem& record, int pane);
    // The file URL of a read-later record's offline copy, or nothing when it is missing.
    static std::optional<platform::net::URL> offlineCopyURL(const LumoItem& record);
    // The launcher shown over pane n's side.
    void toggleLauncher1();
    void toggleLauncher2();
    void toggleLauncher3();

    // ---- The about screen and the document's "SAY" (forwarded by +Halo.cpp); the halo
    // hears its own menu and buttons ----
    void showAboutScreen();
    void didPressScribelContextTextMenu();
    // The find bar (+PageTools.cpp) and a picture of the sketch (+Editor.cpp).
    void showFindOnPage();
    enum class SketchImageUse { Copy, Mail, SaveInPhotos };
    std::shared_ptr<platform::Image> sketchImage(SketchImageUse use);

    // ---- Popovers (mainscreen/Popovers, forwarded by +Window.cpp) ----
    Popovers& popovers() { return m_popovers; }
    const Popovers& popovers() const { return m_popovers; }
    // The main screen's popover look.
    static std::shared_ptr<PVPopoverContainerViewProperties> improvedContainerViewProperties();
    bool popoverControllerShouldDismissPopover(PVPopoverController& popover) override;
    void popoverControllerDidDismissPopover(PVPopoverController& popover) override;

    // ---- Network (mainscreen/NetworkMonitor; callers ask networkMonitor()) and memory
    // (mainscreen/MemoryMonitor) ----
    NetworkMonitor& networkMonitor() { return *m_networkMonitor; }
    const NetworkMonitor& networkMonitor() const { return *m_networkMonitor; }
    MemoryMonitor& memoryMonitor() { return *m_memoryMonitor; }
    const MemoryMonitor& memoryMonitor() const { return *m_memoryMonitor; }
    static unsigned memoryAvailable();

    // ---- Web panes (browser/WebPanes, built by +WebPanes.cpp) ----
    // Gives the panes' web views their delegate (paneWebDelegate()) and makes each feature the
    // delegate of its own text fields; construction runs it once.
    void connectWebPanes();

    // ---- Load filter and page-load events (browser/LoadFilter, built by +PageLoading.cpp) ----
    LoadFilter& loadFilter() { return *m_loadFilter; }
    // What the panes' web views report to (browser/PaneWebDelegate.h): each event goes to
    // the load filter, the in-page commands or the page gestures.
    std::weak_ptr<platform::WebViewDelegate> paneWebDelegate() const;

    // ---- Feed pages, reader mode and read-later copies (browser/ReadingList, built by
    // +PageTools.cpp) ----
    ReadingList& readingList();
    // Page translation (browser/PageTranslator, built by +PageLoading.cpp): panes 1 and 2
    // translated in place, a cleaned page translated and then read aloud, the document
    // translated in pane 3, and the language of a text.
    PageTranslator& pageTranslator() { return *m_pageTranslator; }
    // The micro-blog share's link: the page's shortening script hands it over, the
    // shortening service shortens it, and the share page opens with it (+PageTools.cpp).
    void shortenLink(int pane, const std::string& message);

    // ---- In-page command URLs (browser/PageCommands, built by +PageLoading.cpp) ----
    PageCommands& pageCommands() { return *m_pageCommands; }
    const PageCommands& pageCommands() const { return *m_pageCommands; }

    // ---- Pane layout (browser/PaneLayout, built by +WebPanes.cpp) ----
    PaneLayout& paneLayout() { return *m_paneLayout; }
    const PaneLayout& paneLayout() const { return *m_paneLayout; }
    // Slides the document screen away and the panes back.
    void toggleBrowsersView();
    // Opens the pane, or unfolds it from its bar, so that a page loaded into it is seen;
    // the page it holds stays.
    void bringPaneIntoSight(int pane);

    // ---- URL bar and web search (browser/URLBar, forwarded by +WebPanes.cpp; the bar is
    // the delegate of its fields and the panes' own address fields) ----
    URLBar& urlBar();
    void newURL(int pane);
    std::optional<std::string> baseurl(platform::WebView& webView);
    void hideKeyboard();
    // The address typed text loads, or nothing when it must be searched instead.
    static std::optional<platform::net::URL> addressForTypedText(const std::string& text);
    // The search engine's page for a text.
    static std::string searchPageAddress(const std::string& text);

    // The New Tab page: the library's most visited records in the pane.
    void insertHTMLTopVisits(int pane);

    // ---- Find on page (browser/FindOnPage; its host in +PageTools.cpp) ----
    // Its operations are the feature's own: callers ask findOnPage().
    FindOnPage& findOnPage();

    // ---- Document editor (+Editor.cpp): its operations are the feature's own, callers ask
    // documentEditor(). A new document asked for by the person also brings the document
    // into sight from under an arrangement of the panes. ----
    void createNewScribel();
    // ---- Library recording (LibraryRecording; its host in +Launcher.cpp): callers ask
    // recording(). ----
    LibraryRecording& recording();
    // The keyboard bar's preview key (+Editor.cpp): the document's preview, read aloud in
    // the reading language with the voice "Susan".
    void previewHTMLScribelKey();
    // ---- Text style (editor/TextStylePicking; its host in +Editor.cpp) ----
    // The font button opens its picker; the picker reports to the feature itself.
    TextStylePicking& textStylePicking() { return *m_textStylePicking; }
    const TextStylePicking& textStylePicking() const { return *m_textStylePicking; }
    // ---- Sketch (editor/Sketch; its host in +Editor.cpp) ----
    // Its operations and the photo picker's report are the feature's own: callers ask sketch().
    Sketch& sketch() { return *m_sketch; }
    const Sketch& sketch() const { return *m_sketch; }

    // ---- Read-aloud and the avatar (speech/ReadAloud; its host in +Speech.cpp) ----
    // Its operations are the feature's own: callers ask readAloudFeature().
    ReadAloud& readAloudFeature() { return *m_readAloud; }
    const ReadAloud& readAloudFeature() const { return *m_readAloud; }
    static void audioSessionInterruptionListener(bool beginning);
    // Push-to-talk (speech/PushToTalk): held, the button records; let go, the recording
    // goes to the speech platform's recognition. In dialog mode the words it heard go on to
    // the dialog bot, whose reply is shown and spoken; in hands-free dialog mode the
    // recording goes to the spoken dialog instead, whose reply sound plays. The feature
    // takes its own events and registers its button's actions.
    PushToTalk& pushToTalk();

    // ---- Sharing: mails, the share sheet and the social networks' share pages
    // (mainscreen/Sharing; its roles in +Halo.cpp). Every mail composer the screen opens
    // reports to it; callers ask sharing().
    Sharing& sharing() { return *m_sharing; }
    const Sharing& sharing() const { return *m_sharing; }
    // Mails the selection (selectedWebText, as text), and forgets it.
    void emailContextMenu();
    // The link of a pane's page: its current address in reader mode (and feed mode, when
    // asked), else the address of its loaded request.
    std::string paneLink(int pane, bool feedModeToo) const;
    // The address of the request the pane's web view loaded, or "".
    std::string paneLoadedAddress(int pane) const;
    // The reader page's link to its article, else the loaded address.
    std::string paneArticleLink(int pane);
    // The pane a share page goes to (sharing().sharePagePane()), prepared for it: busy,
    // split beside the current pane, the old load stopped and forgotten.
    void prepareSharePagePane(int pane, const std::string& address);

    // ---- Cloud store (cloudstore/CloudStoreCommands, made by +CloudStore.cpp) ----
    // It is its REST client's delegate; callers ask cloudStoreCommands().
    CloudStoreCommands& cloudStoreCommands();

    // ---- Window: rotation, keyboard and main-view touches (mainscreen/ScreenWindow,
    // forwarded by +Window.cpp) ----
    ScreenWindow& screenWindow() { return *m_screenWindow; }
    const ScreenWindow& screenWindow() const { return *m_screenWindow; }
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    void didResizeScreen() override;
    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesBegan_withEvent(const platform::TouchSet& touches, const platform::Event& event);
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;

    // ---- Look-ups of the selected web text (browser/LookUps, forwarded by
    // +PageTools.cpp) ----
    LookUps& lookUps() { return *m_lookUps; }
    // The address prefix, the path and query format with one "%@" for the escaped text,
    // whether the remembered selection is emptied afterwards, and the service's own site,
    // which opens instead when nothing is selected.
    void lookUpSelectedWebText(const std::string& site, const char* pathFormat, bool clearsSelection);

    // ---- Action sheet commands (browser/CommandSheet.h, made by +Halo.cpp) ----
    // Each sheet is its buttons' delegate and hands the choice to the commands' handler(),
    // which runs it while the commands are there.
    CommandSheetActions& sheetActions() { return *m_sheetActions; }

    // ---- Page gestures and context menus, swipes and drags on the bars and panes
    // (mainscreen/PageGestures; callers ask pageGestures()) ----
    PageGestures& pageGestures() { return *m_pageGestures; }
    const PageGestures& pageGestures() const { return *m_pageGestures; }
    void threeTaps();

    // ---- The main tool bar's slide, the side toolbar, the launcher's size and the turn of
    // the screen (mainscreen/ToolBarSlides, forwarded by +Window.cpp); the
    // link and picture sheet, swipes and drags (+PageTools.cpp) ----
    ToolBarSlides& toolBarSlides() { return *m_toolBarSlides; }
    const ToolBarSlides& toolBarSlides() const { return *m_toolBarSlides; }
    void hideLateralToolBar();
    void maximizeMinimizeLauncher();
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation orientation, double duration) override;
    void willRotateToInterfaceOrientation_duration(platform::InterfaceOrientation orientation, double duration);

    // The text-selection menu's "SAY" item reaches the controller through the responder chain.
    bool canPerformAction_withSender(const std::string& action, platform::Responder* sender) override;
    bool performAction(const std::string& action, platform::Responder* sender) override;

private:
    friend std::vector<std::string> mainscreen::controllerActionNames(LumorandeViewController& controller);
    // Filled at the first action asked for, once every feature is there.
    platform::ActionRegistry& actionRegistry();
    void registerObservers();
    void writeFirstRunDefaults();
    void readBackSettings();
    void readInPageScripts();
    void setUpLauncherBackground();
    void makeSketch();
    void makeSharing();
    void makeTextStylePicking();
    void makeLauncher();
    void makeDocumentEditor();
    void makeLoadFilter();
    void makePaneWebDelegate();

    InPageScripts m_inPageScripts;
    // First: the features made below take it, and it asks the controller only when used.
    MainScreenDevice m_device { *this };
    MainScreenNotices m_notices { *this };
    std::unique_ptr<platform::ActionRegistry> m_actionRegistry;
    // The screen in the roles the panes ask of it, which they hold by reference.
    std::unique_ptr<WebPanesAllRoles> m_webPanesHost;
    std::unique_ptr<WebPanes> makeWebPanes();
    std::unique_ptr<WebPanes> m_webPanes { makeWebPanes() };
    std::vector<platform::ObserverToken> m_observers;
    std::shared_ptr<CloudStoreCommands> m_cloudStoreCommands;
    std::unique_ptr<PageTranslatorAllRoles> m_translationHost;
    // Made from the start: it hears the panes' loads to ask their pages' languages.
    std::shared_ptr<PageTranslator> makePageTranslator();
    std::shared_ptr<PageTranslator> m_pageTranslator { makePageTranslator() };
    // The screen in the roles the launcher asks of it, which it holds by reference.
    std::unique_ptr<LauncherAllRoles> m_launcherHost;
    std::unique_ptr<Launcher> m_launcher;
    std::shared_ptr<NetworkMonitor> makeNetworkMonitor();
    std::shared_ptr<NetworkMonitor> m_networkMonitor { makeNetworkMonitor() };
    std::unique_ptr<MemoryMonitor> m_memoryMonitor { std::make_unique<MemoryMonitor>() };
    std::unique_ptr<Curtains> m_curtains { std::make_unique<Curtains>() };
    std::unique_ptr<AdBannerSlot> m_adBannerSlot { std::make_unique<AdBannerSlot>() };
    std::unique_ptr<WebsitesStrip> makeWebsitesStrip();
    std::unique_ptr<WebsitesStrip> m_websitesStrip { makeWebsitesStrip() };
    std::shared_ptr<PushToTalk> m_pushToTalk;
    std::unique_ptr<ReadAloudAllRoles> m_readAloudHost;
    std::shared_ptr<ReadAloud> makeReadAloud();
    std::shared_ptr<ReadAloud> m_readAloud;
    std::unique_ptr<Sketch> m_sketch;
    // The screen in the roles sharing asks of it, which it holds by reference.
    std::shared_ptr<void> m_sharingScreen;
    std::unique_ptr<Sharing> m_sharing;
    std::unique_ptr<TextStylePicking> m_textStylePicking;
    std::unique_ptr<DocumentEditorAllRoles> m_documentEditorRoles;
    std::unique_ptr<DocumentEditor> m_documentEditor;
    Popovers m_popovers;
    // The reading feature and its view of this screen; the feature goes first.
    std::unique_ptr<ReadingListAllRoles> m_readingHost;
    std::shared_ptr<ReadingList> m_readingList;
    // The screen in the roles the load filter asks of it, which it holds by reference.
    std::shared_ptr<void> m_loadFilterScreen;
    std::shared_ptr<LoadFilter> m_loadFilter;
    // The screen in the roles the page gestures ask of it, which they hold by reference.
    std::shared_ptr<void> m_gesturesScreen;
    std::unique_ptr<PageGestures> makePageGestures();
    std::unique_ptr<PageGestures> m_pageGestures { makePageGestures() };
    std::unique_ptr<LookUps> makeLookUps();
    std::unique_ptr<LookUps> m_lookUps { makeLookUps() };
    std::unique_ptr<ToolBarSlides> makeToolBarSlides();
    std::unique_ptr<ToolBarSlides> m_toolBarSlides { makeToolBarSlides() };
    std::unique_ptr<LibraryRecordingAllRoles> m_recordingHost;
    std::unique_ptr<LibraryRecording> m_recording;
    std::unique_ptr<ScreenWindow> makeScreenWindow();
    std::unique_ptr<ScreenWindow> m_screenWindow { makeScreenWindow() };
    std::unique_ptr<SessionLifeCycle> makeSessionLifeCycle();
    std::unique_ptr<SessionLifeCycle> m_sessionLifeCycle { makeSessionLifeCycle() };
    std::unique_ptr<FindOnPageHost> m_findingHost;
    std::shared_ptr<FindOnPage> m_findOnPage;
    std::unique_ptr<URLBarHost> m_urlBarHost;
    std::unique_ptr<URLBar> m_urlBar;
    std::unique_ptr<PaneLayoutHost> m_paneLayoutHost;
    std::unique_ptr<PaneLayout> makePaneLayout();
    std::unique_ptr<PaneLayout> m_paneLayout { makePaneLayout() };
    std::unique_ptr<Halo> makeHalo();
    // Made last: its commands act on every other part of the screen.
    std::unique_ptr<Halo> m_halo { makeHalo() };
    std::shared_ptr<CommandSheetActions> makeSheetActions();
    std::shared_ptr<CommandSheetActions> m_sheetActions { makeSheetActions() };
    // The screen in the roles the page commands ask of it, which they hold by reference.
    std::shared_ptr<void> m_pageCommandsScreen;
    std::unique_ptr<PageCommands> makePageCommands();
    std::unique_ptr<PageCommands> m_pageCommands { makePageCommands() };
    // Last, so that it goes first: the features it hands events to outlive it.
    std::shared_ptr<PaneWebDelegate> m_paneWebDelegate;
};
