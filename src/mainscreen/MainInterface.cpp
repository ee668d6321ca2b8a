#include "mainscreen/MainInterface.h"

#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/LumorandeAppDelegate.h"
#include "mainscreen/LumorandeViewController.h"
#include "mainscreen/MyWindow.h"
#include "mainscreen/SPSplashScreen.h"

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AdBanner.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InterfaceBuilder.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"

#include <mutex>
#include <string>

using namespace platform;

namespace mainscreen {

namespace {

constexpr double kBarHeight = 44;
constexpr double kBannerHeight = 66;

// Adds views to the definition: each is named (the name is also the owner's outlet when
// asked), placed in its parent and kept by the builder.
class TreeBuilder {
public:
    explicit TreeBuilder(InterfaceBuilder& builder) : m_builder(builder) { }

    template<typename T>
    std::shared_ptr<T> add(const std::string& name, std::shared_ptr<T> view, const std::shared_ptr<View>& parent,
        bool hidden = false)
    {
        view->setHidden(hidden);
        if (parent)
            parent->addSubview(view);
        m_builder.add(name, InterfaceObject { view, nullptr });
        m_outlets.push_back(name);
        return view;
    }

    // Connects every view added so far to the owner's outlet of the same name.
    Result<void> connectAll()
    {
        for (auto& name : m_outlets)
            TRY(m_builder.connectOutlet(InterfaceBuilder::kOwner, name, name));
        return {};
    }

private:
    InterfaceBuilder& m_builder;
    std::vector<std::string> m_outlets;
};

std::shared_ptr<Label> label(Rect frame)
{
    auto view = Label::create(frame);
    view->setBackgroundColor(Color::clear());
    view->setOpaque(false);
    return view;
}

std::shared_ptr<View> plainView(Rect frame, std::optional<Color> background = std::nullopt)
{
    auto view = View::create(frame);
    view->setBackgroundColor(background);
    return view;
}

void buildPane(TreeBuilder& tree, int n, double width, double top, double height, const std::shared_ptr<View>& root)
{
    std::string number = std::to_string(n);
    auto pane = tree.add("browserView" + number, plainView(Rect(0, top, width, height), Color::white()), root);
    pane->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto bar = tree.add("toolBar" + number, Toolbar::create(Rect(0, 0, width, kBarHeight)), pane);
    tree.add("title" + number, label(Rect(10, 2, width - 200, 20)), bar);
    tree.add("activityInd" + number, std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray, Rect(width - 190, 12, 20, 20)), bar);
    auto field = tree.add("URLSearchInput" + number, TextField::create(Rect(10, 22, width - 220, 20)), bar);
    field->setKeyboardType(KeyboardType::URL);
    field->setAutocorrectionType(AutocorrectionType::No);
    tree.add("webStop" + number, Button::create(ButtonType::Custom, Rect(width - 160, 7, 30, 30)), bar, true);
    tree.add("addTab" + number + "Button", Button::create(ButtonType::Custom, Rect(width - 120, 7, 30, 30)), bar);
    tree.add("logoGoogle" + number, ImageView::create(Rect(width - 80, 7, 60, 30)), bar);
    // Web views come from the installed backend; without one the pane shows no page.
    if (auto web = WebView::create(Rect(0, kBarHeight, width, height - kBarHeight - 10))) {
        web->setScalesPageToFit(true);
        tree.add("webView" + number, web, pane);
    }
    tree.add("dragBrowser" + number, plainView(Rect(0, height - 10, width, 10), Color::lightGrayColor()), pane);
}

Result<void> defineController(InterfaceBuilder& builder)
{
    TreeBuilder tree(builder);
    Rect area = mainViewFrame();
    double W = area.width();
    double H = area.height();
    double launcherHeight = std::round(H * 0.45);

    auto root = tree.add("view", plainView(area, Color::white()), nullptr);
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);

    auto mainToolBar = tree.add("mainToolBar", Toolbar::create(Rect(0, 0, W, kBarHeight)), root);
    mainToolBar->setAutoresizingMask(AutoresizingFlexibleWidth);
    for (int n = 1; n <= 3; ++n) {
        std::string number = std::to_string(n);
        double x = W - 60 * (4 - n);
        tree.add("toolMark" + number, plainView(Rect(x, 0, 60, kBarHeight)), mainToolBar);
        tree.add("selTab" + number, plainView(Rect(x, kBarHeight - 4, 60, 4), Color::rgb(0.2, 0.4, 0.8)), mainToolBar);
    }

    auto browsersRootView = tree.add("browsersRootView", plainView(Rect(0, kBarHeight, W, H - kBarHeight), Color::grayColor()), root);
    browsersRootView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    double paneHeight = std::floor((H - kBarHeight) / 3);
    tree.add("webViewBkg1", plainView(Rect(0, 0, W, paneHeight), Color::lightGrayColor()), browsersRootView);
    tree.add("webViewBkg2", plainView(Rect(0, paneHeight, W, paneHeight), Color::lightGrayColor()), browsersRootView);
    for (int n = 1; n <= 3; ++n)
        buildPane(tree, n, W, (n - 1) * paneHeight, n == 3 ? H - kBarHeight - 2 * paneHeight : paneHeight, browsersRootView);

    // The document area waits off screen to the left until documents are shown.
    auto scribelsView = tree.add("scribelsView", plainView(Rect(-1024, kBarHeight, W, H - kBarHeight), Color::white()), root);
    scribelsView->setTag(LumorandeViewController::kNoOpenDocumentTag);
    double documentHeight = H - kBarHeight;
    tree.add("scribelTitle", TextField::create(Rect(10, 7, W - 20, 30)), scribelsView);
    tree.add("scribelContentTextView", TextView::create(Rect(0, kBarHeight, W, documentHeight - kBarHeight - 40)), scribelsView);
    tree.add("scribelCharsWordsCounter", label(Rect(10, documentHeight - 36, W - 70, 30)), scribelsView);
    tree.add("scribelReadAloudButton", Button::create(ButtonType::Custom, Rect(W - 50, documentHeight - 40, 40, 36)), scribelsView);

    // The launcher waits below the screen.
    auto launcherView = tree.add("launcherView", plainView(Rect(0, H, W, launcherHeight), Color::darkGrayColor()), root);
    auto background = tree.add("launcherBackground", ImageView::create(Rect(0, 0, W, launcherHeight)), launcherView);
    background->setContentMode(ContentMode::ScaleAspectFill);
    auto launcherToolbar = tree.add("launcherToolbar", Toolbar::create(Rect(0, 0, W, kBarHeight)), launcherView);
    launcherToolbar->setBarStyle(BarStyle::Black);
    tree.add("launcherControl",
        std::make_shared<SegmentedControl>(LumorandeViewController::launcherSegmentTitles(),
            Rect(10, 7, std::round(W * 0.55), 30)),
        launcherToolbar);
    tree.add("launcherURLSearchInput", TextField::create(Rect(std::round(W * 0.6), 7, std::round(W * 0.4) - 10, 30)), launcherToolbar);
    tree.add("noResultsLabel", label(Rect(20, kBarHeight + 16, W - 40, 30)), launcherView, true);
    const char* rows[] = { "scribelsScrollView", "bookmarksScrollView", "readLaterScrollView", "RSSScrollView",
        "topScrollView", "searchScrollView", "historyScrollView" };
    for (const char* row : rows) {
        auto scroll = std::make_shared<ScrollView>(Rect(0, kBarHeight, W, launcherHeight - kBarHeight));
        tree.add(row, scroll, launcherView, std::string(row) != "scribelsScrollView");
    }

    auto urlBar = tree.add("URLToolBar", Toolbar::create(Rect(0, kBarHeight, W, kBarHeight)), root, true);
    tree.add("URLToolBarTextField", TextField::create(Rect(10, 7, W - 20, 30)), urlBar);

    tree.add("stopDownloadingMP3", Button::create(ButtonType::RoundedRect, Rect(W - 140, kBarHeight + 6, 130, 30)), root, true);
    tree.add("downloadingProgressIndicator", std::make_shared<ProgressView>(ProgressViewStyle::Bar, Rect(W - 300, kBarHeight + 46, 290, 10)), root, true);
    tree.add("memoryMonitor", label(Rect(W - 100, H - 30, 90, 20)), root, true);
    tree.add("bannerView", std::make_shared<AdBanner>(Rect(0, H - kBannerHeight, W, kBannerHeight)), root);

    auto curtain = tree.add("transparentCortain", plainView(Rect(0, 0, W, H), Color::clear()), root, true);
    curtain->setOpaque(false);
    tree.add("frontalCortain", plainView(Rect(0, 0, W, H), Color::white()), root, true);

    return tree.connectAll();
}

Result<void> defineHaloMenu(InterfaceBuilder& builder)
{
    Rect area = Screen::main().boundsForOrientation();
    auto view = std::make_shared<HaloMenuView>(area);
    view->setBackgroundColor(Color::clear());
    view->setOpaque(false);
    auto background = Button::create(ButtonType::Custom, Rect(0, 0, area.width(), area.height()));
    background->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view->addSubview(background);
    builder.add("view", InterfaceObject { view, nullptr });
    builder.add("bgButton", InterfaceObject { background, nullptr });
    TRY(builder.connectOutlet(InterfaceBuilder::kOwner, "view", "view"));
    TRY(builder.connectOutlet(InterfaceBuilder::kOwner, "bgButton", "bgButton"));
    TRY(builder.connectAction("bgButton", ControlEventTouchUpInside, InterfaceBuilder::kOwner, "didPressDismissMenu"));
    return {};
}

// The main interface's owner is the application: its one outlet is the delegate.
class ApplicationOwner final : public Bindable {
public:
    bool setOutlet(const std::string& name, const InterfaceObject& object) override
    {
        if (name != "delegate")
            return false;
        auto delegate = object.as<LumorandeAppDelegate>();
        if (!delegate)
            return false;
        Application::shared().setDelegate(delegate);
        m_delegate = delegate;
        return true;
    }
    Action actionNamed(const std::string&) override { return {}; }

    std::shared_ptr<LumorandeAppDelegate> m_delegate;
};

Result<void> defineMainWindow(InterfaceBuilder& builder)
{
    auto window = std::make_shared<MyWindow>(Screen::main().bounds());
    window->setBackgroundColor(Color::black());
    builder.add("window", InterfaceObject { window, nullptr });
    builder.add("delegate", InterfaceObject { std::make_shared<LumorandeAppDelegate>(), nullptr });
    builder.add("viewController", InterfaceObject { std::make_shared<LumorandeViewController>(), nullptr });
    builder.add("splashScreen", InterfaceObject { std::make_shared<SPSplashScreen>(), nullptr });
    TRY(builder.connectOutlet("delegate", "window", "window"));
    TRY(builder.connectOutlet("delegate", "viewController", "viewController"));
    TRY(builder.connectOutlet("delegate", "splashScreen", "splashScreen"));
    TRY(builder.connectOutlet(InterfaceBuilder::kOwner, "delegate", "delegate"));
    return {};
}

}

Rect mainViewFrame()
{
    return Screen::main().boundsForOrientation();
}

void registerInterfaces()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InterfaceBuilder::registerInterface(kMainInterfaceName, defineMainWindow);
        InterfaceBuilder::registerInterface(kControllerInterfaceName, defineController);
        InterfaceBuilder::registerInterface(HaloMenuViewController::kInterfaceName, defineHaloMenu);
    });
}

Result<std::shared_ptr<LumorandeAppDelegate>> loadMainInterface()
{
    registerInterfaces();
    auto owner = std::make_shared<ApplicationOwner>();
    auto objects = InterfaceBuilder::load(kMainInterfaceName, owner, owner);
    if (!objects.ok())
        return objects.releaseError();
    if (!owner->m_delegate)
        return Error::withDescription("The main interface has no application delegate");
    return owner->m_delegate;
}

}
