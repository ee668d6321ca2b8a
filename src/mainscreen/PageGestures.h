#pragma once

// Page gestures: the window's touch-downs and still holds over a page become the link and
// picture halo, the touched pane and the point the text-selection menu works from; a
// secondary click on a link or picture brings the link and picture sheet. Also taps on the
// panes, the pane bars' animations, the top/bottom toggle of the current pane, and the
// swipes and drags on the bars and the panes. What a page answers (tags under a point, the
// selection) is outside input: nothing of it is put back into a script (probes carry
// integers only), and the link and picture it names are read by the halo commands. What it
// needs of the rest of the screen comes through the roles of PageGesturesRoles.h. Main thread only.

#include "browser/PaneWebDelegate.h"
#include "mainscreen/PageGesturesRoles.h"
#include "screen/ScreenDevice.h"
#include "screen/ScreenPanes.h"

#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class ActionSheet;
class ActionSheetDelegate;
class GestureRecognizer;
struct Notification;
class View;
class WebView;
}

class PageGestures : public PaneMenuRequests {
public:
    PageGestures(ScreenPanes& panes, const ScreenDevice& device, const PageGesturesRoles& roles);
    ~PageGestures() override;
    PageGestures(const PageGestures&) = delete;
    PageGestures& operator=(const PageGestures&) = delete;

    // Where the last touch went down on the main view, and the point the text-selection
    // menu works from (that touch, 32 points up).
    platform::Point locationTap() const { return m_locationTap; }
    void setLocationTap(platform::Point point) { m_locationTap = point; }
    platform::Point locationTapWeb() const { return m_locationTapWeb; }
    void setLocationTapWeb(platform::Point point) { m_locationTapWeb = point; }
    // The link and picture sheet while it is up.
    bool isContextualSheetVisible() const;

    // The window's reports: a still hold, a touch-down, a selection menu's request.
    void contextualMenuAction(const platform::Notification& notification);
    void touchScreenCoords(const platform::Notification& notification);
    void contextualMenuAction2();
    // The link and picture halo for what lies under a page point of the current pane.
    void didPressLumorandeContextImageLinkMenu_ptw(platform::Point pagePoint, platform::Point panePoint);
    // The text-selection menu asks whether it offers an action. On a page it answers at
    // once and takes the page's text when it comes.
    bool canPerformAction(const std::string& action);
    // A menu item chosen: `act` runs now, or once the page's text is in (not at all when
    // the page has none or the pane shows another page by then).
    void actOnMenuText(std::function<void()> act);
    // A secondary click on a page; true when the link and picture sheet takes its place
    // (shown once the page has said what lies there).
    bool showsOwnMenuAtPoint(platform::WebView& webView, platform::Point point) override;
    void openContextualMenuAt_ptw_webView(platform::Point pagePoint, platform::Point panePoint, platform::WebView& webView);

    void twoTaps();
    void oneTap();
    void goTopBottom();

    void showTitleAnimation(platform::View& view);
    void showButtonAnimation(platform::View& view);
    void showGoogleLogoAnimation(platform::View& logo);
    void URLSearchInputItemDownAnimation(platform::View& view);
    void URLSearchInputItemUpAnimation();

    // Swipes and drags on the bars and the panes' area.
    void attachBarAndPaneGestures();
    void handleSwipeFrom(platform::GestureRecognizer& recognizer);
    void threeFingerDragBeganAction(platform::GestureRecognizer& recognizer);
    // The panes take touches once free memory is back; until then pane 1 starts afresh.
    void activateInteraction();
    // The selection of the first pane that has one.
    std::string getWebContentSelection();

    // A page's window size and scroll offset, and a point of the web view in page
    // coordinates.
    static platform::Size windowSize(platform::WebView& webView);
    static platform::Point scrollOffset(platform::WebView& webView);
    static platform::Point pagePoint(platform::WebView& webView, platform::Point point);
    // A point of a view `viewWidth` wide in the page's coordinates, from the page's own
    // width and scroll offset.
    static platform::Point pagePointFrom(platform::Point point, double viewWidth, double innerWidth, platform::Point offset);
    // Each "<img" starts a fragment, wrapped into a figure, that runs to the next one.
    static std::string insertFigureTag(const std::string& html);

private:
    struct ElementsFound;
    using Ask = std::function<void(const std::string& script, std::function<void(const std::string&)> answer)>;
    void probePageElements(
        platform::WebView& webView, platform::Point pagePoint, const Ask& ask, std::function<void(std::optional<ElementsFound>)> then);
    // pagePoint asked without waiting on the page: `then` gets it once the page answers,
    // while this object lives.
    void askPagePoint(platform::WebView& webView, platform::Point point, std::function<void(platform::Point)> then);
    bool mayOpenImageLinkMenu() const;
    bool mayOpenContextualSheet(platform::WebView& webView) const;
    void showContextualSheet(const ElementsFound& found, platform::Point panePoint, platform::WebView& webView, std::uint64_t click);
    void askMenuText(const std::shared_ptr<platform::WebView>& web, platform::View& screen);
    void showImageLinkMenu(const ElementsFound& found, platform::Point panePoint);
    bool isAvatarDragged() const;
    void afterDelay(double delay, const char* selector, std::function<void(PageGestures&)> work);

    ScreenPanes& m_panes;
    const ScreenDevice& m_device;
    PageGesturesRoles m_roles;
    platform::Point m_locationTap;
    platform::Point m_locationTapWeb;
    std::shared_ptr<platform::ActionSheet> m_contextualSheet;
    std::shared_ptr<platform::ActionSheetDelegate> m_contextualSheetDelegate;
    // Counts the secondary clicks; a touch-down ends the last one's wait. The sheet up is
    // that of click m_sheetClick.
    std::uint64_t m_secondaryClick { 0 };
    std::uint64_t m_sheetClick { 0 };
    // The text-selection menu's question to a page, while it is out.
    std::weak_ptr<platform::WebView> m_menuTextAsked;
    std::uint64_t m_menuTextQuestion { 0 };
    std::function<void()> m_actOnMenuText;
    // Keys the delayed calls and the gestures' targets, which end with this object.
    std::shared_ptr<char> m_lifetime;
};
