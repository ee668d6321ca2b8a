// Construction of the main screen and its small shell: the ordered steps of viewDidLoad,
// the curtains and banner, reachability and free memory.

#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/PageGestures.h"

#include "cloudstore/CSSession.h"
#include "http/NetHTTPRequest.h"
#include "httpui/NetApplicationInterface.h"
#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LibrarySchema.h"
#include "mainscreen/MemoryMonitor.h"
#include "mainscreen/MyWindow.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/ToastManager.h"
#include "utilities/FileHelper.h"
#include "utilities/Reachability.h"
#include "views/ViewNoise.h"

#include "platform/audio/AudioSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/security/Keychain.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ToolTip.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/WebView.h"

#include <cmath>
#include <cstdlib>
#include <future>

using namespace platform;
using library::LibraryTable;

// ======================================================================================
// Construction of the main screen: the controller's state, the ordered steps
// of viewDidLoad (first-run defaults, settings read back, library, documents row, speech,
// avatar, session restore) and the small shell operations.
// ======================================================================================

namespace {

constexpr const char* kCloudStoreKeySetting = "cloudstore.app_key";
constexpr const char* kCloudStoreSecretSetting = "cloudstore.app_secret";
constexpr const char* kCloudStoreRoot = "sandbox";

// Built-in site roots, replaced by what the user defaults hold.
constexpr const char* kDictionarySite = "http://www.thefreedictionary.com";
constexpr const char* kEncyclopediaSite = "http://en.wikipedia.org";
constexpr const char* kSearchEngineSite = "http://www.google.com";

constexpr const char* kReaderLanguage = "EnglishUs";
constexpr const char* kReadingSpeed = "40";
constexpr const char* kVoiceName = "Susan";
constexpr const char* kTranslationLanguage = "en";
constexpr const char* kVoiceGender = "Female";

}

LumorandeViewController::LumorandeViewController()
{
    // The controller is the delegate of every notification it posts and does nothing on a
    // tap; the message is implemented (empty), as the tap handling expects.
    didSingleTapOnNotification = [](const std::shared_ptr<ToastNotification>&) {};
    m_readAloud = makeReadAloud();
    makeSketch();
    makeSharing();
    makeTextStylePicking();
    makeLauncher();
    makeDocumentEditor();
    makeLoadFilter();
    makePaneWebDelegate();
}

bool LumorandeViewController::isPad()
{
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

int LumorandeViewController::getRandomWith_and(int low, int span)
{
    if (span <= 0)
        return low;
    return low + static_cast<int>(random32() % static_cast<std::uint32_t>(span));
}

std::string LumorandeViewController::firstRunFontSize()
{
    return isPad() ? "20" : "14";
}

std::string LumorandeViewController::firstRunFontType()
{
    return isPad() ? "AmericanTypewriter" : "Verdana";
}

std::string LumorandeViewController::colorAsText(const Color& color)
{
    auto c = color.components();
    if (c.size() < 4)
        return format("%f,%f,%f,%f", c[0], c[0], c[0], c[1]);
    return format("%f,%f,%f,%f", c[0], c[1], c[2], c[3]);
}

std::optional<Color> LumorandeViewController::colorFromText(const std::string& text)
{
    auto parts = text::components(text, ",");
    if (parts.size() != 4)
        return std::nullopt;
    double values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        std::string part = text::trimWhitespace(parts[i]);
        char* end = nullptr;
        values[i] = std::strtod(part.c_str(), &end);
        if (part.empty() || *end != '\0' || !std::isfinite(values[i]) || values[i] < 0 || values[i] > 1)
            return std::nullopt;
    }
    return Color::rgb(values[0], values[1], values[2], values[3]);
}

// ---- Construction ----

void LumorandeViewController::loadView()
{
    InterfaceOrientation orientation = Device::current().orientation();
    screenWindow().startIn(orientation);

    auto self = sharedAs<LumorandeViewController>();
    auto loaded = InterfaceBuilder::load(kInterfaceName, self, self);
    if (!loaded.ok()) {
        platform::log("Could not load the main screen: " + loaded.error().localizedDescription());
        ViewController::loadView();
    }
}

namespace {

// Taps on the address bar's curtain: one closes the bar, three are only logged. The
// curtain's own touches still go through.
void connectCurtainTaps(LumorandeViewController& controller)
{
    const auto& curtain = controller.curtains().tapCurtain();
    if (!curtain)
        return;
    std::weak_ptr<LumorandeViewController> weak = controller.sharedAs<LumorandeViewController>();
    for (int taps : { 1, 3 }) {
        auto recognizer = std::make_shared<TapGestureRecognizer>();
        recognizer->setNumberOfTapsRequired(taps);
        recognizer->setCancelsTouchesInView(false);
        recognizer->addTarget(weak, [weak, taps](GestureRecognizer&) {
            if (auto self = weak.lock())
                taps == 1 ? self->pageGestures().oneTap() : self->threeTaps();
        });
        curtain->addGestureRecognizer(recognizer);
    }
}

}

void LumorandeViewController::viewDidLoad()
{
    // The avatar's model is read and its face prepared beside the rest of the construction:
    // nothing else touches the new project until it is taken below.
    auto avatarProject = std::async(std::launch::async, [] { return MVMorphProject::initWithModel_and("ivro", nullptr); });
    auto& defaults = UserDefaults::standard();

    Application::shared().beginReceivingRemoteControlEvents();
    adBannerSlot().takeBannerReports();
    adBannerSlot().hide();

    documentEditor().takeUndoManager(20);

    // What the HTTP client shows (its activity indicator, its login dialog) goes through us.
    NetHTTPRequest::setInterfaceDelegate(std::make_shared<NetApplicationInterface>());

    // The application key and secret live in the settings, never in code or in logs.
    CSSession::setSharedSession(CSSession::initWithAppKey_appSecret_root(
        Settings::string(kCloudStoreKeySetting), Settings::string(kCloudStoreSecretSetting), kCloudStoreRoot));

    if (documentEditor().textView())
        documentEditor().textView()->setTextColor(Color::black());

    readAloudFeature().setCurrentVoiceIndex(0);
    lookUps().setDictionarySiteURL(kDictionarySite);
    lookUps().setEncyclopediaSiteURL(kEncyclopediaSite);
    lookUps().setSearchEngineSiteURL(kSearchEngineSite);
    readAloudFeature().setTTSLang(kReaderLanguage);
    readAloudFeature().setTTSSpeed(kReadingSpeed);
    readAloudFeature().setVoiceName(kVoiceName);
    pageTranslator().setFirstTranslationLanguage(kTranslationLanguage);
    popovers().setPopoverClass("PVPopoverController");
    readAloudFeature().setVoiceGender(kVoiceGender);

    if (launcher().views().launcherToolbar)
        applyNoise(*launcher().views().launcherToolbar);
    if (launcher().views().launcherControl)
        applyNoise(*launcher().views().launcherControl);
    if (urlBar().addressBar())
        applyNoise(*urlBar().addressBar());
    if (curtains().tapCurtain())
        applyNoise(*curtains().tapCurtain());

    findOnPage().forgetKeywords();
    // A notice must leave the buttons of the bars in use in reach: the find bar's (more than
    // a hundred matches), the panes' and the document's.
    ToastManager::sharedManager().keepClearOf(findOnPage().views().searchToolBar);
    for (auto& p : webPanes().panes())
        ToastManager::sharedManager().keepClearOf(p.views().toolBar);
    ToastManager::sharedManager().keepClearOf(documentEditor().toolBar());
    halo().clearSelectedWebText();
    documentEditor().setScribelMaximized(false);

    for (auto& p : webPanes().panes())
        p.history().clear();

    // One of the 17 tips, at random.
    sessionLifeCycle().setStartingLumorandeTip(getRandomWith_and(0, 17));
    webPanes().setCurrentLumorandeViewId(1);

    bool allPanesShown = true;
    for (auto& p : webPanes().panes())
        allPanesShown = allPanesShown && p.views().browserView && !p.views().browserView->isHidden();
    if (allPanesShown) {
        for (auto& p : webPanes().panes())
            if (p.views().addTabButton)
                p.views().addTabButton->setHidden(true);
    }

    for (int n : { 3, 2 }) {
        if (auto& mark = webPanes().pane(n)->views().toolMark) {
            Rect frame = mark->frame();
            frame.origin.x = 1025;
            mark->setFrame(frame);
        }
    }
    if (auto& mark = webPanes().pane(1)->views().toolMark) {
        // The screen's width in the orientation the interface was made for.
        Rect screen = Screen::main().bounds();
        Rect frame = mark->frame();
        frame.origin.x = (screenWindow().isOrientationLandscape() ? screen.height() : screen.width()) - 60;
        mark->setFrame(frame);
    }

    const double titleAlpha[] = { 0.85, 0.55, 0.55 };
    const double tabAlpha[] = { 1.0, 0.0, 0.0 };
    for (int n = 1; n <= 3; ++n) {
        if (auto& title = webPanes().pane(n)->views().title)
            title->setAlpha(titleAlpha[n - 1]);
        if (auto& tab = webPanes().pane(n)->views().selTab)
            tab->setAlpha(tabAlpha[n - 1]);
    }

    if (launcher().views().noResultsLabel)
        launcher().views().noResultsLabel->setText("No results found");

    sessionLifeCycle().setBootingLumorande(true);

    // The ambient audio session with the interruption listener, which only logs; neither
    // result is checked.
    auto& audioSession = platform::audio::AudioSession::shared();
    (void)audioSession.initialize([](platform::audio::InterruptionState state) {
        audioSessionInterruptionListener(state == platform::audio::InterruptionState::Begin);
    });
    (void)audioSession.setCategory(platform::audio::kAudioSessionCategory_AmbientSound);

    networkMonitor().setConnected(true);

    halo().setMenu(HaloMenuViewController::create({}));

    if (launcher().views().launcherURLSearchInput)
        launcher().views().launcherURLSearchInput->setPlaceholder("Search your Documents...");
    launcher().setParentFolderId(0);

    // There is no download yet; each MP3 download sets its progress display again.
    readAloudFeature().reattachDownloadProgress();

    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    for (auto& p : webPanes().panes()) {
        if (p.views().dragBrowser)
            p.views().dragBrowser->setUserInteractionEnabled(false);
        // The search mark of an empty pane looks like a button, and is one: a click opens the
        // pane's address field, as the search button beside does.
        if (auto mark = p.views().logoGoogle) {
            mark->setUserInteractionEnabled(true);
            setToolTip(*mark, "Empty pane: type an address or words to search");
            auto tap = std::make_shared<TapGestureRecognizer>();
            tap->addTarget(weak, [weak, number = p.number()](GestureRecognizer&) {
                if (auto self = weak.lock())
                    self->newURL(number);
            });
            mark->addGestureRecognizer(tap);
            Accessibility said;
            said.name = "Type an address in pane " + std::to_string(p.number());
            said.role = AccessibleRole::Button;
            setAccessibility(*mark, std::move(said));
        }
    }

    registerObservers();

    webPanes().setCurrentLumorandeViewId(1);
    documentEditor().setScribelsVisible(false);
    readAloudFeature().setTTSLang(kReaderLanguage);

    // Reading the selection aloud, and the text halo with its look-ups.
    MenuController::shared().setMenuItems({ MenuItem { "SAY", "lumorandeContextMenu" }, MenuItem { "LOOK UP", "lookUpContextMenu" } });

    readInPageScripts();
    connectWebPanes();
    documentEditor().connectEditor();
    connectCurtainTaps(*this);
    m_pageGestures->attachBarAndPaneGestures();
    readingList().setRSSfeeds(1, "");
    setUpLauncherBackground();

    view()->addSubview(halo().haloMenuVC()->view());
    webPanes().setCurrentLumorandeViewId(3);

    auto firstRunLanguage = defaults.string("TTSLang");
    if (!firstRunLanguage || firstRunLanguage->empty())
        writeFirstRunDefaults();
    readBackSettings();

    fileHelper = std::make_unique<FileHelper>();
    dbManager = std::make_unique<DbManager>();
    const char* libraryFile = isPad() ? ".lumorande.sqlite" : ".lumorande_iPhone.sqlite";
    dbManager->initDbFile(libraryFile);
    dbManager->initDb(libraryFile);
    if (!fileHelper->fileExists(library::kItemFoldersRoot))
        library::installItemFolderTemplate();

    // Every row shows what its table holds, including what earlier runs stored.
    for (LibraryTable table : { LibraryTable::Scribels, LibraryTable::Bookmarks, LibraryTable::RSS, LibraryTable::ReadLater })
        addIconsToScrollView(library::tableName(table));

    documentEditor().refreshCounters();

    readAloudFeature().initSpeex();

    readAloudFeature().startAvatar(avatarProject.get());

    avatarAndLastSessionLaunch();

    ViewController::viewDidLoad();
}

void LumorandeViewController::registerObservers()
{
    auto& center = NotificationCenter::defaultCenter();
    std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
    auto observe = [&](const std::string& name, std::function<void(LumorandeViewController&, const Notification&)> handler) {
        m_observers.push_back(center.addObserver(name, [weak, handler](const Notification& notification) {
            if (auto self = weak.lock())
                handler(*self, notification);
        }));
    };
    observe(
        kTapAndHoldNotification, [](LumorandeViewController& self, const Notification& n) { self.pageGestures().contextualMenuAction(n); });
    observe(kMenuControllerWillShowMenuNotification,
        [](LumorandeViewController& self, const Notification&) { self.pageGestures().contextualMenuAction2(); });
    observe(
        kMenuControllerWillHideMenuNotification, [](LumorandeViewController& self, const Notification&) { self.contextualMenuDidHide(); });
    observe(kTouchScreenCoordsNotification,
        [](LumorandeViewController& self, const Notification& n) { self.pageGestures().touchScreenCoords(n); });
    observe(kReachabilityChangedNotification,
        [](LumorandeViewController& self, const Notification& n) { self.networkMonitor().reachabilityChanged(n); });
    networkMonitor().startReachabilityMonitor();
    m_screenWindow->observeKeyboard();
    observe(kKeychainWithoutSecretServiceNotification, [](LumorandeViewController& self, const Notification&) {
        self.popupToastNotification_desc_displaytime(kTellAlertTitle,
            "No desktop secret service is running: saved passwords are kept in a file that only your account's permissions protect.", 8.0);
    });
}

void LumorandeViewController::writeFirstRunDefaults()
{
    auto& defaults = UserDefaults::standard();
    defaults.set("URL_DICTIONARY_FIRSTLANGUAGE", kDictionarySite);
    defaults.set("URL_WIKIPEDIA_FIRSTLANGUAGE", kEncyclopediaSite);
    defaults.set("URL_GOOGLE_FIRSTLANGUAGE", kSearchEngineSite);
    defaults.set("TTSLang", kReaderLanguage);
    defaults.set("TTSSpeed", kReadingSpeed);
    defaults.set("AVATAR_VOICE1", kVoiceName);
    defaults.set("FIRST_LANGUAGE_TRANS", kTranslationLanguage);
    defaults.set("scribelFontSize", firstRunFontSize());
    defaults.set("scribelFontType", firstRunFontType());
    defaults.set("scribelFontColor", colorAsText(Color::black()));
    defaults.set("TTSVoiceGender", kVoiceGender);
}

void LumorandeViewController::readBackSettings()
{
    auto& defaults = UserDefaults::standard();

    // A size that is not a positive number, or a colour that is not four numbers from 0 to
    // 1, would leave the editor unreadable; both fall back to their first-run values.
    double size = defaults.real("scribelFontSize");
    if (!(size > 0) || !std::isfinite(size))
        size = text::doubleValue(firstRunFontSize());
    documentEditor().setFontSize(static_cast<float>(size));
    std::string fontType = defaults.string("scribelFontType").value_or(std::string());
    std::optional<Color> color = colorFromText(defaults.string("scribelFontColor").value_or(std::string()));
    if (!color)
        color = Color::black();
    if (auto& textView = documentEditor().textView()) {
        textView->setTextColor(*color);
        textView->setFont(Font(fontType, documentEditor().fontSize()));
        documentEditor().refreshCounters();
    }

    lookUps().setDictionarySiteURL(defaults.string("URL_DICTIONARY_FIRSTLANGUAGE").value_or(std::string()));
    lookUps().setEncyclopediaSiteURL(defaults.string("URL_WIKIPEDIA_FIRSTLANGUAGE").value_or(std::string()));
    lookUps().setSearchEngineSiteURL(defaults.string("URL_GOOGLE_FIRSTLANGUAGE").value_or(std::string()));
    readAloudFeature().setTTSLang(defaults.string("TTSLang").value_or(std::string()));
    readAloudFeature().setTTSSpeed(defaults.string("TTSSpeed").value_or(std::string()));
    readAloudFeature().setVoiceName(defaults.string("AVATAR_VOICE1").value_or(std::string()));
    pageTranslator().setFirstTranslationLanguage(defaults.string("FIRST_LANGUAGE_TRANS").value_or(std::string()));
    readAloudFeature().setVoiceGender(defaults.string("TTSVoiceGender").value_or(std::string()));

    readAloudFeature().refreshCurrentVoice();
}

void LumorandeViewController::readInPageScripts()
{
    m_inPageScripts = InPageScripts::load();
}

void LumorandeViewController::setUpLauncherBackground()
{
    if (!launcher().views().launcherBackground)
        return;
    std::string userBackground = path::appendingPathComponent(Folders::documents(), "background.png");
    auto bundled = Image::named("bkglauncher.png");
    launcher().views().launcherBackground->setImage(bundled);
    if (!FileManager::fileExists(userBackground))
        return;
    // The person's own background is a file anything on this desktop may replace: it is
    // read and decoded on a worker, within a picture's limits, and takes the bundled one's
    // place unless another came meanwhile.
    std::weak_ptr<ImageView> shown = launcher().views().launcherBackground;
    Image::loadElsewhere(userBackground, PictureUse::Page, shown, [shown, bundled](std::shared_ptr<Image> picture) {
        auto view = shown.lock();
        if (view && picture && view->image() == bundled)
            view->setImage(picture);
    });
}

// ---- Shell operations ----

void LumorandeViewController::MSG_ToastDisplayer(const std::string& paneNumber)
{
    if (paneNumber != "1" && paneNumber != "2" && paneNumber != "3")
        return;
    PaneState* state = webPanes().pane(paneNumber[0] - '0');
    if (state->views().activityInd)
        state->views().activityInd->startAnimating();
    if (state->views().title)
        state->views().title->setHidden(true);
}

void LumorandeViewController::dispatchFirstTouchAtPoint(Point)
{
    if (!curtains().isTapCurtainShown())
        return;
    if (urlBar().addressBar())
        urlBar().addressBar()->setHidden(true);
    if (urlBar().addressField())
        urlBar().addressField()->resignFirstResponder();
}

void LumorandeViewController::lumorandeContextMenu()
{
    if (documentEditor().isEditing())
        didPressScribelContextTextMenu();
    else if (!sessionLifeCycle().bootingLumorande())
        halo().didPressLumorandeContextTextMenu();
}

bool LumorandeViewController::performAction(const std::string& action, Responder* sender)
{
    // A page's text may still be on its way: the items act once it is in.
    if (action == "lumorandeContextMenu") {
        m_pageGestures->actOnMenuText([this] { lumorandeContextMenu(); });
        return true;
    }
    if (action == "lookUpContextMenu") {
        m_pageGestures->actOnMenuText([this] {
            if (!sessionLifeCycle().bootingLumorande())
                halo().didPressLookUpContextMenu();
        });
        return true;
    }
    return ViewController::performAction(action, sender);
}

void LumorandeViewController::contextualMenuDidHide()
{
    halo().setContextualSheetVisible(false);
    documentEditor().selectionMenuDidHide();
}

void LumorandeViewController::handleError(const Error& error)
{
    auto alert = AlertView::create(Bundle::main().localizedString("Error Title", " "), error.localizedDescription(), {}, "OK");
    alert->show();
}

// ======================================================================================
// Network and memory: reachability monitoring (mainscreen/NetworkMonitor), which owns the
// "device is connected" flag, and the free-memory figure (mainscreen/MemoryMonitor).
// ======================================================================================

namespace {

// The screen as the network monitor changes it. The controller owns the monitor that owns
// this, so the reference never outlives the controller.
class NetworkMonitorScreen final : public NetworkMonitorHost {
public:
    explicit NetworkMonitorScreen(LumorandeViewController& controller) : m_controller(controller) { }

    void networkWentAway() override { m_controller.webPanes().updateBrowsersUINoNetwork(); }

private:
    LumorandeViewController& m_controller;
};

}

std::shared_ptr<NetworkMonitor> LumorandeViewController::makeNetworkMonitor()
{
    return std::make_shared<NetworkMonitor>(std::make_unique<NetworkMonitorScreen>(*this));
}

unsigned LumorandeViewController::memoryAvailable()
{
    return MemoryMonitor::memoryAvailable();
}
