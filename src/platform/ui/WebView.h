#pragma once

// WebView: a view that shows one web page and tells its delegate about navigations and
// loads. This header is the whole contract; the headless double and the desktop engine's
// adapter implement it exactly, and callers may rely on nothing else.
//
// Navigations. loadRequest, loadHTMLString_baseURL and reload only queue a navigation.
// On a later turn of the main run loop the delegate is asked
// webView_shouldStartLoadWithRequest_navigationType with the request and the navigation
// type; the same question comes first for every navigation a page starts (links, forms,
// script location changes, history moves, frames, redirects), whatever its scheme. Nothing
// of a navigation is fetched before the answer, and "no" drops it: nothing loads and no
// failure is reported. An HTML-string load is asked with its base URL, or "about:blank"
// without one. Frame and resource requests carry the page's URL as main document URL.
//
// Loads. A navigation that was allowed cancels the load in progress (which fails with
// -999) and then starts: didStart, then per sub-frame that the page loads its own question,
// didStart and didFinish (or didFail), and last didFinish (or didFail) of the main frame.
// A redirect is asked about like a new navigation; refusing it ends the redirected load
// quietly (no finish, no failure). A move to a fragment of the document on show is asked
// about and then only changes the URL: no load, no events. isLoading is true from the
// moment a navigation is queued until the main frame and every sub-frame finished or
// failed. stopLoading drops queued navigations and cancels the load in progress with -999.
// A main load that has not committed within the request's time-out, or has not ended
// within its overall time-out after the commit (net::defaultOverallTimeout when the
// request sets none), is stopped and fails with URLErrorTimedOut.
// request() is the committed main-frame request (the base URL, or "about:blank", after an
// HTML-string load), none before the first commit.
//
// Who asks. While the delegate decides, navigationIsFromPerson() says whether a person
// started the navigation: a click or a key in the page's own main frame, or a call of the
// view's caller (loadRequest, loadHTMLString_baseURL, reload), which acts for a person. A
// script acting on its own (a script's click, a timer, a location change) and anything a
// sub-frame starts never count. A redirect counts as the navigation it redirects.
//
// Failures come as errors of the URL domain (-999 cancelled, -1001 timed out, -1003 host
// not found, -1007 too many redirects, -1009 not connected, -1100 no such file, -1202
// untrusted certificate, ...) or of kWebKitErrorDomain (101 cannot show the URL, 102 frame
// load interrupted: content the view cannot show, such as a feed). Certificates are always
// verified; nothing turns that off.
//
// Delivery. Every delegate message comes from a turn of the main run loop, never from inside
// one of the web view's own methods. An event goes only to the delegate that was set when
// the event was queued: clearing or replacing the delegate, or destroying the view, drops
// every event still queued. Web views are shared objects (create or make_shared) and live
// on the main thread.
//
// Scripts. stringByEvaluatingJavaScriptFromString runs synchronously in the current document
// and returns text: a string as it is, numbers in decimal, "true" or "false", and "" for
// undefined, null, objects, exceptions, an engine that does not answer within
// kScriptTimeout seconds and when there is no document. Definitions a script makes stay for
// the rest of that document. A navigation the script starts is queued and asked about after
// the evaluation has returned.
//
// evaluateJavaScript_completionHandler runs a script the same way without waiting for it:
// the completion gets the same text on a later turn of the main run loop ("" after
// kScriptTimeout seconds for a script that does not answer), never inside the call. Answers
// come in the order the scripts were asked. An answer belongs to the document it was asked
// in: when another main-frame document commits first, or the view goes away, the completion
// is never called. A page's busy script delays only its own answers.
//
// The view's scripts run in a script world of their own in the main frame: they share the
// document (its elements, title and location) with the page but none of its script globals,
// so the page's own scripts can neither see nor replace what the view's scripts define, and
// frames never hold that world. Document scripts (setDocumentScripts) run in that world at
// the start of every later main-frame document, before the page's own scripts and before
// any evaluation.
//
// Messages. Only a script of the view's world can post text to the view's message handler,
// window.webkit.messageHandlers.tellora.postMessage(text); the delegate receives it in
// webView_didReceiveScriptMessage on a later turn. The page's own scripts and its frames
// cannot reach the handler.
//
// Every request that starts carries the process-wide user agent (userAgent(), read at that
// moment) and the shared cookie jar's cookies.

#include "platform/foundation/Error.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/View.h"
#include "platform/ui/WebViewDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Image;

inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";

enum WebKitErrorCode : long {
    WebKitErrorCannotShowURL = 101,
    WebKitErrorFrameLoadInterrupted = 102,
};

// What the view turns into links; the original platform's bits.
enum DataDetectorTypes : unsigned {
    DataDetectorTypeNone = 0,
    DataDetectorTypePhoneNumber = 1 << 0,
    DataDetectorTypeLink = 1 << 1,
    DataDetectorTypeAddress = 1 << 2,
    DataDetectorTypeCalendarEvent = 1 << 3,
    DataDetectorTypeAll = ~0u,
};

// A script's completion value before it becomes text.
struct ScriptValue {
    enum class Kind { Undefined, Null, Boolean, Number, String, Object };

    Kind kind { Kind::Undefined };
    bool boolean { false };
    double number { 0 };
    std::string string;

    ScriptValue() = default;
    ScriptValue(std::string text) : kind(Kind::String), string(std::move(text)) { }
    ScriptValue(const char* text) : kind(Kind::String), string(text) { }
    static ScriptValue undefined() { return {}; }
    static ScriptValue null() { return withKind(Kind::Null); }
    static ScriptValue object() { return withKind(Kind::Object); }
    static ScriptValue fromBool(bool value)
    {
        ScriptValue result = withKind(Kind::Boolean);
        result.boolean = value;
        return result;
    }
    static ScriptValue fromNumber(double value)
    {
        ScriptValue result = withKind(Kind::Number);
        result.number = value;
        return result;
    }

    // The text the evaluation returns for this value.
    std::string text() const;

private:
    static ScriptValue withKind(Kind kind)
    {
        ScriptValue result;
        result.kind = kind;
        return result;
    }
};

class WebView : public View {
public:
    // The name scripts of the view's world post their messages under.
    static constexpr const char* kScriptMessageHandler = "tellora";
    // How long an evaluation may take before it answers "".
    static constexpr double kScriptTimeout = 5;

    explicit WebView(Rect frame = {});
    ~WebView() override;

    // A web view of the installed backend, or null when no backend has been installed.
    static std::shared_ptr<WebView> create(Rect frame = {});
    using Factory = std::function<std::shared_ptr<WebView>(Rect)>;
    // Installs the backend's factory and returns the previous one.
    static Factory setFactory(Factory factory);

    std::shared_ptr<WebViewDelegate> delegate() const { return m_delegate.lock(); }
    // Only meaningful inside webView_shouldStartLoadWithRequest_navigationType (see Who asks).
    bool navigationIsFromPerson() const { return m_askingFromPerson; }
    // Events queued for the previous delegate are dropped, even when the same delegate is
    // set again.
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate);

    // A web view becomes the first responder when the keyboard is moved to its page (the
    // desktop window then gives the page the typing).
    bool canBecomeFirstResponder() const override { return true; }

    virtual void loadRequest(const net::URLRequest& request) = 0;
    virtual void loadHTMLString_baseURL(const std::string& html, const std::optional<net::URL>& baseURL) = 0;
    virtual void stopLoading() = 0;
    // Loads the committed request again (asked as a reload, or as a form resubmission when
    // the page came from a form); nothing before the first commit.
    virtual void reload() = 0;
    virtual bool isLoading() const = 0;
    virtual std::optional<net::URLRequest> request() const = 0;
    virtual std::string stringByEvaluatingJavaScriptFromString(const std::string& script) = 0;
    using ScriptCompletion = std::function<void(const std::string&)>;
    // A null completion runs the script for its effects alone.
    virtual void evaluateJavaScript_completionHandler(const std::string& script, ScriptCompletion completion) = 0;
    // A menu asked for at a point of the view: the delegate answers at once whether it shows
    // its own (false without a delegate), so the backend knows whether the page's comes.
    bool showsOwnMenuAtPoint(Point point);
    // What the engine last reported under the pointer, without asking the page: a link or
    // a picture outside a selection. False before any report.
    virtual bool pointerIsOverLinkOrPicture() const { return false; }
    // The scripts every later main-frame document starts with, in order (see Scripts above).
    void setDocumentScripts(std::vector<std::string> scripts);
    const std::vector<std::string>& documentScripts() const { return m_documentScripts; }
    // The page as it shows now, at the view's size; null for an empty view.
    virtual std::shared_ptr<Image> snapshot() const = 0;
    // Renderers draw the snapshot like any custom drawing.
    bool hasCustomDrawing() const override { return true; }
    void drawRect(GraphicsContext& context, const Rect& rect) override;

    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool scales) { m_scalesPageToFit = scales; }
    unsigned dataDetectorTypes() const { return m_dataDetectorTypes; }
    void setDataDetectorTypes(unsigned types) { m_dataDetectorTypes = types; }

    // The user agent a request starting now carries: the "UserAgent" user default when one
    // is registered or stored, otherwise defaultUserAgent().
    static std::string userAgent();
    static const char* defaultUserAgent();

    // A load failure as the delegate receives it: kWebKitErrorDomain for 101 and 102, the
    // URL domain for everything else, with the failing URL.
    static Error loadError(long code, const std::string& failingURL);

protected:
    // For implementations. Queues an event on the main run loop for the delegate set now;
    // it is dropped when the delegate changes or the view goes away before it runs.
    void postEvent(std::function<void(WebView&, WebViewDelegate&)> event);
    // Asks the current delegate about a navigation (yes without a delegate), saying whether a
    // person started it. Only from a turn of the run loop, never inside a call the caller made.
    bool askShouldStart(const net::URLRequest& request, WebViewNavigationType type, bool fromPerson);
    // Queues a message of the view's script world for the delegate.
    void postScriptMessage(std::string message);
    // For engines that must pass new document scripts on.
    virtual void documentScriptsDidChange() { }

private:
    std::weak_ptr<WebViewDelegate> m_delegate;
    std::uint64_t m_delegateGeneration { 0 };
    bool m_askingFromPerson { false };
    bool m_scalesPageToFit { false };
    unsigned m_dataDetectorTypes { DataDetectorTypePhoneNumber };
    std::vector<std::string> m_documentScripts;
};

}
