/*
 * Holds the backend-independent part of WebView: a swappable factory that create() calls, and a
 * delegate link whose generation counter lets queued events expire. It also keeps the navigation
 * question with its from-person flag, script message delivery, and helpers for the user agent,
 * load errors and script value text. Engine subclasses implement the pure virtual loading and
 * script methods and call postEvent, askShouldStart and postScriptMessage.
 */
#include "platform/ui/WebView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/net/NetErrors.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace platform {

namespace {

// Empty until setFactory installs one, which is what create() checks for.
WebView::Factory& installedFactory()
{
    static WebView::Factory factory;
    return factory;
}

// Numbers the way a script engine prints them: integers without a fraction, everything else
// in the shortest form that reads back to the same value.
std::string numberText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0)
        return "0"; // Negative zero prints as "0" too.
    char buffer[64];
    std::to_chars_result result;
    // The fixed branch keeps 1e20 as all 21 digits where the shortest form would give 1e+20.
    // Fractions such as 0.1, and values from 1e21 up, take the shortest form, so 1e21 prints as
    // 1e+21.
    if (value == std::trunc(value) && std::fabs(value) < 1e21)
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}

std::string ScriptValue::text() const
{
    switch (kind) {
    case Kind::String:
        return string;
    case Kind::Number:
        return numberText(number);
    case Kind::Boolean:
        return boolean ? "true" : "false";
    case Kind::Undefined:
    case Kind::Null:
    case Kind::Object:
        break;
    }
    return {};
}

WebView::WebView(Rect frame) : View(frame)
{
}

WebView::~WebView() = default;

std::shared_ptr<WebView> WebView::create(Rect frame)
{
    auto& factory = installedFactory();
    if (!factory) {
        log("WebView: no web view backend installed");
        return nullptr;
    }
    return factory(frame);
}

WebView::Factory WebView::setFactory(Factory factory)
{
    // Passing an empty factory uninstalls the backend; the returned previous one lets a caller
    // restore it.
    return std::exchange(installedFactory(), std::move(factory));
}

void WebView::setDelegate(std::weak_ptr<WebViewDelegate> delegate)
{
    m_delegate = std::move(delegate);
    // Bumped even when the same delegate is set again, which is what drops events queued earlier.
    ++m_delegateGeneration;
}

void WebView::postEvent(std::function<void(WebView&, WebViewDelegate&)> event)
{
    std::weak_ptr<Responder> weakSelf = weak_from_this();
    // The generation is captured now and compared when the event runs. A destroyed view, a changed
    // generation or an expired delegate each drop the event.
    RunLoop::main()->post([weakSelf, generation = m_delegateGeneration, event = std::move(event)] {
        auto self = std::static_pointer_cast<WebView>(weakSelf.lock());
        if (!self || self->m_delegateGeneration != generation)
            return;
        if (auto delegate = self->m_delegate.lock())
            event(*self, *delegate);
    });
}

bool WebView::askShouldStart(const net::URLRequest& request, WebViewNavigationType type, bool fromPerson)
{
    auto delegate = m_delegate.lock();
    // With no delegate every navigation is allowed and the from-person flag is left as it was.
    if (!delegate)
        return true;
    // Restored afterwards: a delegate may start another view's navigation while it decides.
    const bool outer = std::exchange(m_askingFromPerson, fromPerson);
    const bool allowed = delegate->webView_shouldStartLoadWithRequest_navigationType(*this, request, type);
    m_askingFromPerson = outer;
    return allowed;
}

bool WebView::showsOwnMenuAtPoint(Point point)
{
    // The delegate may drop the view meanwhile (a menu choice that resets the pane).
    auto keep = weak_from_this().lock();
    auto delegate = m_delegate.lock();
    return delegate && delegate->webView_showsOwnMenuAtPoint(*this, point);
}

void WebView::setDocumentScripts(std::vector<std::string> scripts)
{
    m_documentScripts = std::move(scripts);
    // The hook runs after the list is replaced, so an engine reads the new scripts through
    // documentScripts().
    documentScriptsDidChange();
}

void WebView::postScriptMessage(std::string message)
{
    // Routed through postEvent, so the message reaches only the delegate set at posting, on a
    // later run loop turn.
    postEvent([message = std::move(message)](
                  WebView& view, WebViewDelegate& delegate) { delegate.webView_didReceiveScriptMessage(view, message); });
}

void WebView::drawRect(GraphicsContext& context, const Rect&)
{
    // The whole snapshot is drawn scaled into the bounds, whatever the dirty rect; with no
    // snapshot nothing is drawn.
    if (auto image = snapshot())
        context.drawImage(*image, bounds());
}

const char* WebView::defaultUserAgent()
{
    return "Mozilla/5.0 (X11; Linux) Tellora/1.0";
}

std::string WebView::userAgent()
{
    auto agent = UserDefaults::standard().string("UserAgent");
    // An empty stored value counts as unset. The default is read on every call, so a change
    // applies to the next request.
    if (agent && !agent->empty())
        return *agent;
    return defaultUserAgent();
}

Error WebView::loadError(long code, const std::string& failingURL)
{
    // Only 101 and 102 build a WebKit-domain error here, and the failing URL is added only when
    // given; every other code goes to the URL domain.
    if (code == WebKitErrorCannotShowURL || code == WebKitErrorFrameLoadInterrupted) {
        Dictionary info;
        info[kLocalizedDescriptionKey] = code == WebKitErrorCannotShowURL ? "The URL can't be shown" : "Frame load interrupted";
        if (!failingURL.empty())
            info[kURLErrorFailingURLStringKey] = failingURL;
        return Error(kWebKitErrorDomain, code, std::move(info));
    }
    return net::urlError(code, failingURL);
}

}
