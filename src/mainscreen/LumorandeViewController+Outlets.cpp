// The controller's side of the interface definition: the outlets it fills by name and the
// actions its controls are connected to. Per-pane outlets carry the pane's number where
// "%" stands in their name ("webView%" is webView1..webView3, "addTab%Button" is
// addTab1Button..addTab3Button).

#include "mainscreen/LumorandeViewController.h"

#include "editor/DocumentEditor.h"
#include "mainscreen/ControllerOutlets.h"
#include "mainscreen/Launcher.h"

#include "speech/PushToTalk.h"

#include "platform/ui/ActionRegistry.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"

#include <map>

using namespace platform;

namespace {

using Controller = LumorandeViewController;

// Sets the field from the object when one is given; answers what the field holds.
template<typename T>
std::shared_ptr<Responder> take(std::shared_ptr<T>& field, const InterfaceObject* object)
{
    // With a null object the field is left as it is. The same binder therefore both sets an outlet
    // and, when controllerOutlet passes nullptr, only reads it.
    if (object)
        field = object->as<T>();
    return field;
}

using OutletBinder = std::shared_ptr<Responder> (*)(Controller&, const InterfaceObject*);
using PaneOutletBinder = std::shared_ptr<Responder> (*)(Controller&, int, const InterfaceObject*);
using PaneViewsBinder = std::shared_ptr<Responder> (*)(PaneViews&, const InterfaceObject*);

// Each entry pairs a name with a captureless lambda, which converts to an OutletBinder function
// pointer. The field expression is evaluated on the given controller every time the binder is
// called, not once when the table is built.
#define OUTLET(name, field)                                                            \
    {                                                                                  \
        name, [](Controller& c, const InterfaceObject* o) { return take(c.field, o); } \
    }

// Built once, on the first call, as a function-local static. As a std::map it is searched by exact
// name, and it is walked in name order when names are listed.
const std::map<std::string, OutletBinder>& outletTable()
{
    static const std::map<std::string, OutletBinder> table = {
        // Shell.
        OUTLET("bannerView", adBannerSlot().outletsForBinding()),
        OUTLET("frontalCortain", curtains().outletsForBinding().frontalCortain),
        OUTLET("transparentCortain", curtains().outletsForBinding().transparentCortain),
        OUTLET("mainToolBar", toolBarSlides().mainToolBarForBinding()),
        OUTLET("URLToolBar", urlBar().outletsForBinding().URLToolBar),
        OUTLET("URLToolBarTextField", urlBar().outletsForBinding().URLToolBarTextField),
        OUTLET("memoryMonitor", memoryMonitor().outletsForBinding()),
        OUTLET("browsersRootView", paneLayout().outletsForBinding().browsersRootView),
        OUTLET("webViewBkg1", paneLayout().outletsForBinding().webViewBkg1),
        OUTLET("webViewBkg2", paneLayout().outletsForBinding().webViewBkg2),
        // Launcher.
        OUTLET("launcherView", launcher().outletsForBinding().launcherView),
        OUTLET("launcherToolbar", launcher().outletsForBinding().launcherToolbar),
        OUTLET("launcherControl", launcher().outletsForBinding().launcherControl),
        OUTLET("launcherBackground", launcher().outletsForBinding().launcherBackground),
        OUTLET("launcherURLSearchInput", launcher().outletsForBinding().launcherURLSearchInput),
        OUTLET("noResultsLabel", launcher().outletsForBinding().noResultsLabel),
        OUTLET("editIconsLauncherHelp", launcher().outletsForBinding().editIconsLauncherHelp),
        OUTLET("savedDocumentsLabel", launcher().outletsForBinding().savedDocumentsLabel),
        OUTLET("scribelsScrollView", launcher().outletsForBinding().scribelsScrollView),
        OUTLET("bookmarksScrollView", launcher().outletsForBinding().bookmarksScrollView),
        OUTLET("RSSScrollView", launcher().outletsForBinding().RSSScrollView),
        OUTLET("readLaterScrollView", launcher().outletsForBinding().readLaterScrollView),
        OUTLET("topScrollView", launcher().outletsForBinding().topScrollView),
        OUTLET("searchScrollView", launcher().outletsForBinding().searchScrollView),
        OUTLET("historyScrollView", launcher().outletsForBinding().historyScrollView),
        OUTLET("editLauncherButton", launcher().outletsForBinding().editLauncherButton),
        OUTLET("editingIconsDone", launcher().outletsForBinding().editingIconsDone),
        OUTLET("closeIcon", launcher().outletsForBinding().closeIcon),
        OUTLET("resizeLauncherButton", launcher().outletsForBinding().resizeLauncherButton),
        OUTLET("lateralToolbar", toolBarSlides().outletsForBinding()),
        // Document editor.
        OUTLET("scribelsView", documentEditor().outletsForBinding().scribelsView),
        OUTLET("scribelContentTextView", documentEditor().outletsForBinding().scribelContentTextView),
        OUTLET("scribelTitle", documentEditor().outletsForBinding().scribelTitle),
        OUTLET("scribelCharsWordsCounter", documentEditor().outletsForBinding().scribelCharsWordsCounter),
        OUTLET("scribelReadAloudButton", documentEditor().outletsForBinding().scribelReadAloudButton),
        OUTLET("closeScribelButton", documentEditor().outletsForBinding().closeScribelButton),
        OUTLET("scribelToolBar", documentEditor().outletsForBinding().scribelToolBar),
        OUTLET("changeFontSize", textStylePicking().outletsForBinding().changeFontSize),
        OUTLET("stickyNoteBkg", documentEditor().outletsForBinding().stickyNoteBkg),
        OUTLET("minimizedScribelToolbar", documentEditor().outletsForBinding().minimizedScribelToolbar),
        OUTLET("maximizeEditor", documentEditor().outletsForBinding().maximizeEditor),
        OUTLET("minimizeEditor", documentEditor().outletsForBinding().minimizeEditor),
        OUTLET("browsersView", documentEditor().outletsForBinding().browsersView),
        OUTLET("scribelsRootView", documentEditor().outletsForBinding().scribelsRootView),
        OUTLET("editorBottomGradient", documentEditor().outletsForBinding().editorBottomGradient),
        OUTLET("scribelKeyboardToolBar", screenWindow().outletsForBinding().scribelKeyboardToolBar),
        OUTLET("hideKeyboardButton", screenWindow().outletsForBinding().hideKeyboardButton),
        // Sketch.
        OUTLET("sketchView", sketch().outletsForBinding().sketchView),
        OUTLET("sketchToolBar", sketch().outletsForBinding().sketchToolBar),
        OUTLET("yellowPainterButton", sketch().outletsForBinding().yellowPainterButton),
        OUTLET("redPainterButton", sketch().outletsForBinding().redPainterButton),
        OUTLET("bluePainterButton", sketch().outletsForBinding().bluePainterButton),
        OUTLET("greenPainterButton", sketch().outletsForBinding().greenPainterButton),
        OUTLET("deletePainterButton", sketch().outletsForBinding().deletePainterButton),
        OUTLET("browserModeButton", sketch().outletsForBinding().browserModeButton),
        OUTLET("whiteBkgPainterButton", sketch().outletsForBinding().whiteBkgPainterButton),
        OUTLET("shareSketchButton", sketch().outletsForBinding().shareSketchButton),
        // Speech.
        OUTLET("downloadingToolbar", readAloudFeature().outletsForBinding().downloadingToolbar),
        OUTLET("stopDownloadingMP3", readAloudFeature().outletsForBinding().stopDownloadingMP3),
        OUTLET("downloadingProgressIndicator", readAloudFeature().outletsForBinding().downloadingProgressIndicator),
        OUTLET("speechToolbar", readAloudFeature().outletsForBinding().speechToolbar),
        OUTLET("generatingTTSAudio", readAloudFeature().outletsForBinding().generatingTTSAudio),
        OUTLET("replaySpeech", readAloudFeature().outletsForBinding().replaySpeech),
        OUTLET("pauseSpeech", readAloudFeature().outletsForBinding().pauseSpeech),
        OUTLET("playSpeech", readAloudFeature().outletsForBinding().playSpeech),
        OUTLET("saySpeech", readAloudFeature().outletsForBinding().saySpeech),
        OUTLET("toggleAvatar", readAloudFeature().outletsForBinding().toggleAvatar),
        OUTLET("speechState", readAloudFeature().outletsForBinding().speechState),
        OUTLET("currentVoice", readAloudFeature().outletsForBinding().currentVoice),
        OUTLET("ASRbutton", pushToTalk().outletsForBinding().ASRbutton),
        // The shared browser tool bar, the URL bar's search field and the find bar.
        OUTLET("browsersMainToolbar", webPanes().outletsForBinding().browsersMainToolbar),
        OUTLET("browserBackButton", webPanes().outletsForBinding().browserBackButton),
        OUTLET("browserForwardButton", webPanes().outletsForBinding().browserForwardButton),
        OUTLET("browserReloadButton", webPanes().outletsForBinding().browserReloadButton),
        OUTLET("browserAddFavoriteButton", webPanes().outletsForBinding().browserAddFavoriteButton),
        OUTLET("browserShowLauncher", webPanes().outletsForBinding().browserShowLauncher),
        OUTLET("browserNewURLButton", webPanes().outletsForBinding().browserNewURLButton),
        OUTLET("readAloudButton", webPanes().outletsForBinding().readAloudButton),
        OUTLET("readerButton", webPanes().outletsForBinding().readerButton),
        OUTLET("RSSButton", webPanes().outletsForBinding().RSSButton),
        OUTLET("searchButton", webPanes().outletsForBinding().searchButton),
        OUTLET("haloBrowserMenu", webPanes().outletsForBinding().haloBrowserMenu),
        OUTLET("haloExtensionsMenu", webPanes().outletsForBinding().haloExtensionsMenu),
        OUTLET("currentBrowserIdLabel", webPanes().outletsForBinding().currentBrowserIdLabel),
        OUTLET("dragButton2", paneLayout().outletsForBinding().dragButton2),
        OUTLET("halvesButton", paneLayout().outletsForBinding().halvesButton),
        OUTLET("triViewButton", paneLayout().outletsForBinding().triViewButton),
        OUTLET("URLToolBarGoogleSearchBar", urlBar().outletsForBinding().URLToolBarGoogleSearchBar),
        OUTLET("searchToolBar", findOnPage().outletsForBinding().searchToolBar),
        OUTLET("findOnPage", findOnPage().outletsForBinding().findOnPage),
        OUTLET("findOnPageControl", findOnPage().outletsForBinding().sharedControl),
    };
    return table;
}

#undef OUTLET

// One entry per pane outlet name pattern. Every entry in the table sets exactly one of the two
// binders. bindPane binds a field of the pane's own views. bindFind binds a per-pane slot held by
// find-on-page.
struct PaneOutlet {
    const char* pattern;
    PaneViewsBinder bindPane;
    PaneOutletBinder bindFind;
    // The first pane the pattern is expanded for. titleBkgTriView% starts at 2, so only
    // titleBkgTriView2 and titleBkgTriView3 exist.
    int firstPane { 1 };

    std::shared_ptr<Responder> bind(Controller& c, int n, const InterfaceObject* o) const
    {
        // bindPane is tried first and receives pane n's views; otherwise bindFind receives the
        // controller and the number itself.
        return bindPane ? bindPane(c.webPanes().pane(n)->outletsForBinding(), o) : bindFind(c, n, o);
    }
};

// Turns a 1-based pane number into a 0-based array index: pane 1 gives 0, pane 3 gives 2.
std::size_t at(int pane)
{
    return static_cast<std::size_t>(pane - 1);
}

// Built once, on the first call. Every entry is expanded for each pane from firstPane to 3 when a
// name is bound or listed.
const std::vector<PaneOutlet>& paneOutletTable()
{
    static const std::vector<PaneOutlet> table = {
        { "webView%", [](PaneViews& v, const InterfaceObject* o) { return take(v.webView, o); }, nullptr },
        { "browserView%", [](PaneViews& v, const InterfaceObject* o) { return take(v.browserView, o); }, nullptr },
        { "title%", [](PaneViews& v, const InterfaceObject* o) { return take(v.title, o); }, nullptr },
        { "activityInd%", [](PaneViews& v, const InterfaceObject* o) { return take(v.activityInd, o); }, nullptr },
        { "toolBar%", [](PaneViews& v, const InterfaceObject* o) { return take(v.toolBar, o); }, nullptr },
        { "barbkg%", [](PaneViews& v, const InterfaceObject* o) { return take(v.barbkg, o); }, nullptr },
        { "URLSearchInput%", [](PaneViews& v, const InterfaceObject* o) { return take(v.URLSearchInput, o); }, nullptr },
        { "URLSearchButton%", [](PaneViews& v, const InterfaceObject* o) { return take(v.URLSearchButton, o); }, nullptr },
        { "webStop%", [](PaneViews& v, const InterfaceObject* o) { return take(v.webStop, o); }, nullptr },
        { "addTab%Button", [](PaneViews& v, const InterfaceObject* o) { return take(v.addTabButton, o); }, nullptr },
        { "closeTab%Button", [](PaneViews& v, const InterfaceObject* o) { return take(v.closeTabButton, o); }, nullptr },
        { "haloBrowserMenu%Button", [](PaneViews& v, const InterfaceObject* o) { return take(v.haloBrowserMenuButton, o); }, nullptr },
        { "minimizeBrowserView%", [](PaneViews& v, const InterfaceObject* o) { return take(v.minimizeBrowserView, o); }, nullptr },
        { "maximizeBrowserView%", [](PaneViews& v, const InterfaceObject* o) { return take(v.maximizeBrowserView, o); }, nullptr },
        { "toolMark%", [](PaneViews& v, const InterfaceObject* o) { return take(v.toolMark, o); }, nullptr },
        { "selTab%", [](PaneViews& v, const InterfaceObject* o) { return take(v.selTab, o); }, nullptr },
        { "dragBrowser%", [](PaneViews& v, const InterfaceObject* o) { return take(v.dragBrowser, o); }, nullptr },
        { "logoGoogle%", [](PaneViews& v, const InterfaceObject* o) { return take(v.logoGoogle, o); }, nullptr },
        { "download%", [](PaneViews& v, const InterfaceObject* o) { return take(v.download, o); }, nullptr },
        { "URLSearchToolBar%", [](PaneViews& v, const InterfaceObject* o) { return take(v.URLSearchToolBar, o); }, nullptr },
        { "titleBkgTriView%", [](PaneViews& v, const InterfaceObject* o) { return take(v.titleBkgTriView, o); }, nullptr, 2 },
        { "findOnPage%", nullptr,
            [](Controller& c, int n, const InterfaceObject* o) {
                // Find-on-page keeps its per-pane controls in arrays, indexed by pane number less
                // one.
                return take(c.findOnPage().outletsForBinding().paneFindOnPage[at(n)], o);
            } },
        { "findOnPageControl%", nullptr,
            [](Controller& c, int n, const InterfaceObject* o) {
                return take(c.findOnPage().outletsForBinding().findOnPageControl[at(n)], o);
            } },
        { "closeSearchToolBar%", nullptr,
            [](Controller& c, int n, const InterfaceObject* o) {
                return take(c.findOnPage().outletsForBinding().closeSearchToolBar[at(n)], o);
            } },
    };
    return table;
}

// Puts the pane number in place of the first '%'. For example, "addTab%Button" with pane 2 becomes
// "addTab2Button".
std::string paneOutletName(const char* pattern, int pane)
{
    std::string name = pattern;
    name.replace(name.find('%'), 1, std::to_string(pane));
    return name;
}

}

// Fixed names are looked up in the map first. After that, each pane pattern is expanded for its
// panes and compared with the name. Example: "webView2" is not in the map; "webView%" expanded for
// pane 2 matches, so pane 2's webView is bound. Nullopt means the name is unknown; a found outlet
// that holds nothing comes back as an optional holding a null pointer.
std::optional<std::shared_ptr<Responder>> LumorandeViewController::bindOutlet(const std::string& name, const InterfaceObject* object)
{
    auto& table = outletTable();
    if (auto it = table.find(name); it != table.end())
        return it->second(*this, object);
    for (const auto& outlet : paneOutletTable()) {
        // Pane numbers run up to 3, the same bound used when names are listed.
        for (int n = outlet.firstPane; n <= 3; ++n) {
            if (paneOutletName(outlet.pattern, n) == name)
                return outlet.bind(*this, n, object);
        }
    }
    return std::nullopt;
}

bool LumorandeViewController::setOutlet(const std::string& name, const InterfaceObject& object)
{
    // "view" is in neither table. It sets the controller's root view directly, so
    // controllerOutletNames does not list it and controllerOutlet cannot read it.
    if (name == "view") {
        setView(object.as<View>());
        return true;
    }
    // True whenever the name is known to a table, whatever the binder then stores.
    return bindOutlet(name, &object).has_value();
}

// Lists the fixed names in map order, then every pattern expanded for each of its panes, in table
// order. These are the names bindOutlet accepts, apart from "view".
std::vector<std::string> mainscreen::controllerOutletNames()
{
    std::vector<std::string> names;
    for (const auto& [name, bind] : outletTable())
        names.push_back(name);
    for (const auto& outlet : paneOutletTable()) {
        for (int n = outlet.firstPane; n <= 3; ++n)
            names.push_back(paneOutletName(outlet.pattern, n));
    }
    return names;
}

std::shared_ptr<Responder> mainscreen::controllerOutlet(LumorandeViewController& controller, const std::string& name)
{
    // Passing nullptr only reads the outlet. An unknown name and an outlet that was never set both
    // give nullptr.
    return controller.bindOutlet(name, nullptr).value_or(nullptr);
}

// ---- Actions ----
// Each feature adds its own actions to the registry; the ones here are the screen's: they
// join features to one another or to the panes.

namespace {

// Registers the screen's own actions, each under the owner weak pointer. Methods that take nothing
// come from kPlain; the rest forward to a feature or pass a pane number.
void addScreenActions(ActionRegistry& registry, Controller& c)
{
    // `c` is safe to capture: the controller itself is the owner checked before each call.
    const std::weak_ptr<const void> owner = c.sharedAs<Controller>();
    using Method = void (Controller::*)();
    // A compile-time table of member-function pointers. The loop below copies each pointer into
    // its closure through the init-capture.
    static constexpr std::pair<const char*, Method> kPlain[] = {
        // Shell.
        { "lumorandeContextMenu", &Controller::lumorandeContextMenu },
        // The shared browser tool bar.
        { "toggleBrowsersView", &Controller::toggleBrowsersView },
        // The panes' bars.
        { "addNewIcon1", &Controller::addNewIcon1 },
        { "addNewIcon2", &Controller::addNewIcon2 },
        { "addNewIcon3", &Controller::addNewIcon3 },
        { "toggleLauncher1", &Controller::toggleLauncher1 },
        { "toggleLauncher2", &Controller::toggleLauncher2 },
        { "toggleLauncher3", &Controller::toggleLauncher3 },
        { "maximizeMinimizeLauncher", &Controller::maximizeMinimizeLauncher },
        // The document's keyboard bar.
        { "previewHTMLScribelKey", &Controller::previewHTMLScribelKey },
    };
    // Each registered closure calls its method on the controller with no arguments.
    for (const auto& [name, method] : kPlain)
        registry.add(name, owner, [&c, method = method] { (c.*method)(); });

    // The font button: the text style picker, in a popover on the tablet, on a screen of its
    // own on the phone.
    registry.add("increaseDecreaseFontSize", owner, [&c] { c.textStylePicking().open(); });
    // The sketch tool bar.
    registry.add("eraseAllSketch", owner, [&c] { c.sketch().eraseAll(); });
    registry.add("shareSketch", owner, [&c] { c.sketch().share(); });
    registry.add("toggleSkecthEditor", owner, [&c] { c.sketch().toggleEditor(); });
    // The handler receives the Button that sent the action and passes it on to the sketch.
    registry.addForSender<Button>("changeSketchPaintingColor", owner, [&c](Button& sender) { c.sketch().changePaintingColor(sender); });
    // The curtains over the screen.
    registry.add("hideCortain", owner, [&c] { c.curtains().hideCortain(); });
    registry.add("showCortain", owner, [&c] { c.curtains().showCortain(); });
    // The previous and next websites of the strip.
    registry.add("previousWebsites", owner, [&c] { c.websitesStrip().previousWebsites(); });
    registry.add("nextWebsites", owner, [&c] { c.websitesStrip().nextWebsites(); });
    // A pane's new-address button: the URL bar over that pane.
    registry.add("newURL1", owner, [&c] { c.newURL(1); });
    registry.add("newURL2", owner, [&c] { c.newURL(2); });
    registry.add("newURL3", owner, [&c] { c.newURL(3); });
}

}

// Created on the first call. The screen's actions are added first, then each feature adds its own,
// in the order listed. Every later call returns the same registry without registering anything
// again.
ActionRegistry& LumorandeViewController::actionRegistry()
{
    if (!m_actionRegistry) {
        m_actionRegistry = std::make_unique<ActionRegistry>();
        addScreenActions(*m_actionRegistry, *this);
        halo().registerActions(*m_actionRegistry);
        launcher().registerActions(*m_actionRegistry);
        documentEditor().registerActions(*m_actionRegistry);
        readingList().registerActions(*m_actionRegistry);
        readAloudFeature().registerActions(*m_actionRegistry);
        pushToTalk().registerActions(*m_actionRegistry);
        findOnPage().registerActions(*m_actionRegistry);
        urlBar().registerActions(*m_actionRegistry);
        paneLayout().registerActions(*m_actionRegistry);
        webPanes().registerActions(*m_actionRegistry);
    }
    return *m_actionRegistry;
}

// Goes through actionRegistry, so the first lookup also builds the registry.
Bindable::Action LumorandeViewController::actionNamed(const std::string& name)
{
    return actionRegistry().find(name);
}

// Like actionNamed, this builds the registry if it does not exist yet, and then lists every
// registered name.
std::vector<std::string> mainscreen::controllerActionNames(LumorandeViewController& controller)
{
    return controller.actionRegistry().names();
}
