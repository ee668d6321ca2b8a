#include "platform/gtk/AccessiblePageFocus.h"

#include <map>

namespace platform::gtk {

namespace {

constexpr const char* kForward = "x-tellora-focus-forward";
constexpr const char* kBackward = "x-tellora-focus-backward";

// The page's elements Tab stops at, in the order it goes through them (positive tab indexes
// first): when the one focused is the last of them (the first, going back), or the page has
// none, the Tab is the window's. A page that handles the Tab itself (a dialog keeping the
// focus) keeps it.
constexpr const char* kScript
    = "(function(){"
      "var q='a[href],area[href],button,input:not([type=hidden]),select,textarea,iframe,summary,[tabindex],"
      "[contenteditable]:not([contenteditable=false])';"
      "function stop(e){if(e.disabled||e.tabIndex<0||(e.closest&&e.closest('[inert]')))return false;"
      "var s=getComputedStyle(e);return s.visibility!=='hidden'&&e.getClientRects().length>0;}"
      "function stops(){var all=Array.prototype.filter.call(document.querySelectorAll(q),stop);"
      "return all.filter(function(e){return e.tabIndex>0;}).sort(function(a,b){return a.tabIndex-b.tabIndex;})"
      ".concat(all.filter(function(e){return e.tabIndex===0;}));}"
      "window.addEventListener('keydown',function(e){"
      "if((e.key!=='Tab'&&e.keyCode!==9)||e.ctrlKey||e.altKey||e.metaKey||e.defaultPrevented||!e.isTrusted)return;"
      "var all=stops();"
      "if(all.length&&document.activeElement!==(e.shiftKey?all[0]:all[all.length-1]))return;"
      "e.preventDefault();"
      "window.webkit.messageHandlers.tellora.postMessage(e.shiftKey?'x-tellora-focus-backward':'x-tellora-focus-forward');"
      "},false);})();";

std::map<GtkWindow*, PageTabbedOut>& handlers()
{
    static std::map<GtkWindow*, PageTabbedOut> byWindow;
    return byWindow;
}

}

const char* pageFocusScript()
{
    return kScript;
}

bool takePageFocusMessage(GtkWidget* page, const std::string& message)
{
    if (message != kForward && message != kBackward)
        return false;
    GtkRoot* root = page ? gtk_widget_get_root(page) : nullptr;
    auto found = root && GTK_IS_WINDOW(root) ? handlers().find(GTK_WINDOW(root)) : handlers().end();
    if (found != handlers().end() && found->second)
        found->second(page, message == kBackward);
    return true;
}

void setPageTabbedOutHandler(GtkWindow* window, PageTabbedOut handler)
{
    if (handler)
        handlers()[window] = std::move(handler);
    else
        handlers().erase(window);
}

}
