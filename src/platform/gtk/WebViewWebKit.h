#pragma once

// WebViewWebKit: the web view contract (platform/ui/WebView.h) on a WebKit engine view.
//
// Every navigation, whoever starts it, reaches the engine's policy question; the answer is
// held while the question is posted to the main run loop, where the delegate is asked with
// the engine's navigation type, and only then given. Whether the navigation is a frame's and
// whether the person's last press or key reached the page itself is asked of the page's
// document without waiting (a page that does not answer in time has it counted as a
// frame's); the run loop never waits on a page for a navigation. A redirect is the main
// frame's only when the engine has moved the view's address to it; any other is a frame's.
// A person's press or key is used once: the first navigation of the page's own document that
// has it takes it, and it goes with that navigation alone (its redirects too) once the engine
// starts the main frame on its address. Loads the caller starts are handed to the engine on
// a later turn too, so stopLoading can still drop them. The engine's load events are posted
// as delegate events (base class rule: nothing reaches a delegate that was cleared or
// replaced, or after the view is gone). Certificate errors are never overridden: such a load
// fails with the untrusted-certificate code. A refused redirect ends its load without a
// message. Synchronous script evaluation waits for the engine in a nested GLib loop (with the
// run loop suspended) for at most kScriptTimeout seconds; the asynchronous one waits for
// nothing, its answer or its deadline comes on a turn of the run loop. The view's own scripts
// (evaluations and document scripts) run in an isolated script world of the engine, which
// alone reaches the view's message handler. A snapshot is the page as the window last drew
// it: it never waits on the page.
//
// The engine's cookies are the shared cookie jar's (see CookieSyncWebKit).
//
// NOTE: the engine tells nothing about sub-frame loads to this process, so a page's frames
// are asked about but send no start or finish of their own.

#include "platform/ui/WebView.h"

#include <memory>
#include <vector>

namespace platform::gtk {

class WebViewWebKit final : public WebView {
public:
    explicit WebViewWebKit(Rect frame = {});
    ~WebViewWebKit() override;
    static std::shared_ptr<WebViewWebKit> create(Rect frame = {});

    void loadRequest(const net::URLRequest& request) override;
    void loadHTMLString_baseURL(const std::string& html, const std::optional<net::URL>& baseURL) override;
    void stopLoading() override;
    void reload() override;
    bool isLoading() const override;
    std::optional<net::URLRequest> request() const override;
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script) override;
    void evaluateJavaScript_completionHandler(const std::string& script, ScriptCompletion completion) override;
    std::shared_ptr<Image> snapshot() const override;
    bool pointerIsOverLinkOrPicture() const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;

    // The engine's widget (a GtkWidget), for the window that shows it.
    void* nativeWidget() const;

    // Every web view alive, in the order they were made: a window finds its own among
    // them each frame instead of searching its whole view tree. Main thread only.
    static const std::vector<WebViewWebKit*>& liveViews();

    struct Impl;

protected:
    void documentScriptsDidChange() override;

private:
    std::unique_ptr<Impl> m_impl;
};

}
