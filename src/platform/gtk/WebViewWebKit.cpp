#include "platform/gtk/WebViewWebKit.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/AccessiblePageFocus.h"
#include "platform/gtk/GObjectSupport.h"
#include "platform/gtk/RunLoopGLib.h"
#include "platform/gtk/SelectionMenuGtk.h"
#include "platform/gtk/WebKitSession.h"
#include "platform/gtk/WidgetPicture.h"
#include "platform/gtk/WindowGtk.h"
#include "platform/net/NetErrors.h"
#include "platform/net/WebAddress.h"

#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <vector>

namespace platform::gtk {

namespace {

// The script world of the view's own scripts (WebView.h, Scripts).
constexpr const char* kScriptWorld = "tellora";

WebViewNavigationType navigationTypeFor(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return WebViewNavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return WebViewNavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return WebViewNavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return WebViewNavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return WebViewNavigationType::FormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return WebViewNavigationType::Other;
}

// The engine's load errors as the contract's codes.
long loadErrorCode(const GError* error, bool timedOut)
{
    if (!error)
        return net::URLErrorUnknown;
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
            return timedOut ? net::URLErrorTimedOut : net::URLErrorCancelled;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
            return net::URLErrorFileDoesNotExist;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
            return WebKitErrorCannotShowURL;
        case WEBKIT_NETWORK_ERROR_TRANSPORT:
            return net::URLErrorCannotConnectToHost;
        default:
            return net::URLErrorUnknown;
        }
    }
    if (error->domain == WEBKIT_POLICY_ERROR) {
        switch (error->code) {
        case WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE:
        case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE:
            return WebKitErrorFrameLoadInterrupted;
        default:
            return WebKitErrorCannotShowURL;
        }
    }
    if (error->domain == G_RESOLVER_ERROR)
        return net::URLErrorCannotFindHost;
    if (error->domain == G_TLS_ERROR)
        return net::URLErrorServerCertificateUntrusted;
    if (error->domain == SOUP_SESSION_ERROR) {
        if (error->code == SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS)
            return net::URLErrorHTTPTooManyRedirects;
        return net::URLErrorBadServerResponse;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED:
            return timedOut ? net::URLErrorTimedOut : net::URLErrorCancelled;
        case G_IO_ERROR_TIMED_OUT:
            return net::URLErrorTimedOut;
        case G_IO_ERROR_CONNECTION_REFUSED:
            return net::URLErrorCannotConnectToHost;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_UNREACHABLE:
            return net::URLErrorNotConnectedToInternet;
        case G_IO_ERROR_CONNECTION_CLOSED:
            return net::URLErrorNetworkConnectionLost;
        case G_IO_ERROR_NOT_FOUND:
            return net::URLErrorFileDoesNotExist;
        default:
            break;
        }
    }
    return net::URLErrorUnknown;
}

// The engine hands script results out in one shared script context, which it drops after a
// second without evaluations and builds anew (a whole script VM) for the next one. Holding
// the context for the life of the process keeps that VM, so a pause in the evaluations
// costs nothing and the VM's teardown never runs inside our process (where, with the
// sanitizer builds, it trips over the standard library's shared pointer code).
void keepScriptContext(JSCValue* value)
{
    static JSCContext* kept = nullptr;
    if (!kept && value)
        kept = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
}

// A cancellable for one waiting call: giving the call up leaves the view's other pending
// calls alone, and cancelling the view's cancellable (as its teardown does) reaches it too.
class CallCancellable {
public:
    explicit CallCancellable(GCancellable* view)
        : m_view(GObjectPtr<GCancellable>::retain(view)),
          m_own(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
    {
        m_handler = g_cancellable_connect(
            view, G_CALLBACK(+[](GCancellable*, gpointer own) { g_cancellable_cancel(G_CANCELLABLE(own)); }), m_own.get(), nullptr);
    }
    ~CallCancellable() { g_cancellable_disconnect(m_view.get(), m_handler); }
    CallCancellable(const CallCancellable&) = delete;
    CallCancellable& operator=(const CallCancellable&) = delete;

    GCancellable* get() const { return m_own.get(); }
    void cancel() { g_cancellable_cancel(m_own.get()); }

private:
    GObjectPtr<GCancellable> m_view;
    GObjectPtr<GCancellable> m_own;
    gulong m_handler { 0 };
};

ScriptValue scriptValueOf(JSCValue* value)
{
    if (!value || jsc_value_is_undefined(value))
        return ScriptValue::undefined();
    if (jsc_value_is_null(value))
        return ScriptValue::null();
    if (jsc_value_is_boolean(value))
        return ScriptValue::fromBool(jsc_value_to_boolean(value));
    if (jsc_value_is_number(value))
        return ScriptValue::fromNumber(jsc_value_to_double(value));
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        ScriptValue result(std::string(text ? text : ""));
        g_free(text);
        return result;
    }
    return ScriptValue::object();
}

net::URLRequest requestFrom(WebKitURIRequest* source)
{
    const char* uri = webkit_uri_request_get_uri(source);
    auto url = net::parseWebAddress(uri ? uri : "");
    net::URLRequest request(url ? *url : net::URL());
    if (const char* method = webkit_uri_request_get_http_method(source))
        request.setHTTPMethod(method);
    request.setMainDocumentURL(request.url());
    return request;
}

// The person's presses and keys that reach the page's own document (never a frame's: a
// frame's events stay in the frame), noted in the view's world at the start of every
// main-frame document, before the page's scripts can stop an event.
constexpr const char* kPersonInputScript
    = "var _telloraPersonInput=0;['mousedown','pointerdown','touchstart','keydown','click'].forEach(function(n){"
      "window.addEventListener(n,function(e){if(e.isTrusted)_telloraPersonInput=Date.now();},true);});";

// How long a page may take to say where a navigation comes from before it counts as a
// frame's: a busy page delays only its own navigations.
constexpr double kOriginQuestionTimeout = 2;

// Where a navigation the engine asks about comes from.
enum class NavigationOrigin {
    Frame,
    Page,
    // The page's own document, which the person's last press or key reached.
    PageWithPersonsInput,
};

// The engine asks about frame navigations as it asks about the page's own and does not say
// which frame navigates. The page's document does: a frame element that holds the address,
// and whether the person's last press or key (at `inputTime`, ms since the epoch, 0 for
// none) reached the page itself rather than one of its frames. Asked in the view's own
// world, so the page's scripts cannot change the answer.
std::string originQuestion(const std::string& address, std::int64_t inputTime)
{
    std::string literal = "\"";
    for (char ch : address) {
        if (ch == '"' || ch == '\\')
            literal += '\\';
        if (static_cast<unsigned char>(ch) < 0x20)
            continue;
        literal += ch;
    }
    literal += '"';
    return "(function(u,t){var f=document.querySelectorAll('iframe,frame');for(var i=0;i<f.length;i++){if(f[i].src===u)return'frame';}"
           "return t>0&&typeof _telloraPersonInput==='number'&&_telloraPersonInput>=t?'input':'page';})("
        + literal + "," + std::to_string(inputTime) + ")";
}

// An engine decision held over turns of the run loop. The engine takes a decision dropped
// unanswered as "use"; a held one that goes unanswered (the view stopped or went away
// meanwhile) is refused instead.
class HeldDecision {
public:
    explicit HeldDecision(WebKitPolicyDecision* decision) : m_decision(GObjectPtr<WebKitPolicyDecision>::retain(decision)) { }
    ~HeldDecision()
    {
        if (!m_answered)
            webkit_policy_decision_ignore(m_decision.get());
    }
    HeldDecision(const HeldDecision&) = delete;
    HeldDecision& operator=(const HeldDecision&) = delete;

    void use()
    {
        m_answered = true;
        webkit_policy_decision_use(m_decision.get());
    }
    void ignore()
    {
        m_answered = true;
        webkit_policy_decision_ignore(m_decision.get());
    }

private:
    GObjectPtr<WebKitPolicyDecision> m_decision;
    bool m_answered { false };
};
}

struct WebViewWebKit::Impl {
    WebViewWebKit* owner { nullptr };
    GObjectPtr<WebKitWebView> view;
    // The view's document scripts and its message handler, both in the view's own world.
    GObjectPtr<WebKitUserContentManager> userContent;
    GObjectPtr<GCancellable> cancellable;
    std::vector<SignalConnection> signals;

    // stopLoading moves to a new generation: loads not yet handed over and questions not yet
    // answered belong to the old one and are dropped.
    std::uint64_t generation { 0 };
    int queuedLoads { 0 };
    int pendingQuestions { 0 };
    bool mainLoadActive { false };
    bool loadFailed { false };
    bool refusedRedirect { false };
    bool timedOut { false };
    // A navigation the delegate already allowed under another name (a new-window link
    // opened here): the engine's question for it is answered at once.
    std::optional<std::string> preapprovedURI;
    // The address of the navigation the view itself started last (a load, a reload): the
    // main frame's, whatever the page's document says.
    std::optional<std::string> ownURI;
    // Between the main frame's start and its commit the engine moves the view's address to
    // each of the main frame's redirects before it asks about them.
    bool mainProvisional { false };
    // A person's intent is used once. The navigation a person started, once allowed, waits
    // here by its address until the engine starts the main frame on that address; that main
    // navigation and its own redirects then carry it, and nothing else does.
    std::optional<std::string> intendedAddress;
    bool provisionalFromPerson { false };
    // When the person last pressed a button or key on the view, and the press or key a
    // navigation already took (ms since the epoch).
    std::int64_t lastPersonInput { 0 };
    std::int64_t usedPersonInput { 0 };
    bool pointerOverLinkOrPicture { false };
    double nextLoadTimeout { net::kDefaultRequestTimeout };
    double nextOverallTimeout { 0 };
    // Until the commit the load's time-out; from the commit to the load's end its overall
    // one, so a page whose body trickles in still ends.
    double bodyTimeout { 0 };
    Timer loadTimer;
    std::optional<net::URLRequest> committed;
    // Counts the main-frame documents committed: an answer belongs to the document it was
    // asked in.
    std::uint64_t documentNumber { 0 };

    WebKitWebView* webView() const { return view.get(); }

    void applyUserAgent() { webkit_settings_set_user_agent(webkit_web_view_get_settings(webView()), WebView::userAgent().c_str()); }

    // Runs `step` on a later turn of the main run loop while the view is alive and still
    // in the same generation.
    void post(std::function<void(Impl&)> step)
    {
        std::weak_ptr<Responder> weak = owner->weak_from_this();
        RunLoop::main()->post([weak, generation = generation, step = std::move(step)] {
            auto self = std::static_pointer_cast<WebViewWebKit>(weak.lock());
            if (self && self->m_impl->generation == generation)
                step(*self->m_impl);
        });
    }

    void deliverStart()
    {
        owner->postEvent([](WebView& view, WebViewDelegate& delegate) { delegate.webViewDidStartLoad(view); });
    }
    void deliverFinish()
    {
        owner->postEvent([](WebView& view, WebViewDelegate& delegate) { delegate.webViewDidFinishLoad(view); });
    }
    void deliverFailure(long code, const std::string& url)
    {
        owner->postEvent([code, url](WebView& view, WebViewDelegate& delegate) {
            delegate.webView_didFailLoadWithError(view, WebView::loadError(code, url));
        });
    }

    bool decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
    {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // Content the view cannot show ends the load (frame load interrupted) instead of
            // turning into a download. A feed is such content too: the engine would show its
            // XML as run-together text, where the delegate reads it as a feed.
            auto* response = webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
            const char* type = response ? webkit_uri_response_get_mime_type(response) : nullptr;
            const bool feed
                = type && (g_ascii_strcasecmp(type, "application/atom+xml") == 0 || g_ascii_strcasecmp(type, "application/rss+xml") == 0);
            if (!feed && webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            return true;
        }
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        net::URLRequest request = requestFrom(webkit_navigation_action_get_request(action));
        const std::string address = request.url().absoluteString();
        const bool isRedirect = webkit_navigation_action_is_redirect(action);
        auto navigationType = navigationTypeFor(webkit_navigation_action_get_navigation_type(action));
        // The engine names no frame for a navigation, but it moves the view's address to a
        // redirect of the main frame's provisional load before asking about it: any other
        // redirect is a frame's.
        const bool mainRedirect = isRedirect && mainProvisional && viewAddress() == address;
        const bool frameRedirect = isRedirect && !mainRedirect;
        const bool own = (!isRedirect && ownURI && *ownURI == address) || mainRedirect;
        if (own && !isRedirect)
            ownURI.reset();
        // The engine says whether a person's click or key is behind the navigation; a
        // script's click is not. A redirect of the main frame counts as what it redirects.
        const bool gesture = webkit_navigation_action_is_user_gesture(action);
        const bool ownFromPerson = isRedirect ? provisionalFromPerson : true;
        const std::int64_t input = lastPersonInput;

        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // One view per pane: a link aimed at a new window opens here, asked as a link.
            webkit_policy_decision_ignore(decision);
            askOrigin(request, [request, navigationType, gesture, input](Impl& impl, NavigationOrigin origin) mutable {
                const bool inFrame = impl.committed && origin == NavigationOrigin::Frame;
                if (inFrame)
                    request.setMainDocumentURL(impl.committed->url());
                const bool fromPerson = gesture && impl.takePersonInput(origin, input);
                if (!impl.owner->askShouldStart(request, navigationType, fromPerson))
                    return;
                impl.preapprovedURI = request.url().absoluteString();
                if (fromPerson)
                    impl.intendedAddress = impl.preapprovedURI;
                impl.applyUserAgent();
                auto* engineRequest = webkit_uri_request_new(request.url().absoluteString().c_str());
                webkit_web_view_load_request(impl.webView(), engineRequest);
                g_object_unref(engineRequest);
            });
            return true;
        }

        if (preapprovedURI && *preapprovedURI == address && !isRedirect) {
            preapprovedURI.reset();
            webkit_policy_decision_use(decision);
            return true;
        }

        // Held until the delegate has answered on a later turn; a view that goes away or
        // stops meanwhile refuses it.
        auto held = std::make_shared<HeldDecision>(decision);
        ++pendingQuestions;
        auto decide
            = [held, request, navigationType, isRedirect, own, gesture, ownFromPerson, input](Impl& impl, NavigationOrigin origin) mutable {
                  --impl.pendingQuestions;
                  const bool inFrame = !own && impl.committed && origin == NavigationOrigin::Frame;
                  if (inFrame)
                      request.setMainDocumentURL(impl.committed->url());
                  const bool fromPerson = own ? ownFromPerson : gesture && impl.takePersonInput(origin, input);
                  if (!impl.owner->askShouldStart(request, navigationType, fromPerson)) {
                      if (isRedirect)
                          impl.refusedRedirect = true;
                      held->ignore();
                      return;
                  }
                  if (fromPerson && !isRedirect)
                      impl.intendedAddress = request.url().absoluteString();
                  impl.applyUserAgent();
                  held->use();
              };
        if (own)
            post([decide](Impl& impl) mutable { decide(impl, NavigationOrigin::Page); });
        else if (frameRedirect)
            post([decide](Impl& impl) mutable { decide(impl, NavigationOrigin::Frame); });
        else
            askOrigin(request, std::move(decide));
        return true;
    }

    // The view's address as the engine has it now, written as requests' addresses are.
    std::string viewAddress() const
    {
        const char* uri = webkit_web_view_get_uri(webView());
        auto url = net::parseWebAddress(uri ? uri : "");
        return url ? url->absoluteString() : std::string();
    }

    // Whether the person's press or key at `input` reached the page's own document and no
    // navigation has taken it yet; a navigation that gets it takes it.
    bool takePersonInput(NavigationOrigin origin, std::int64_t input)
    {
        if (origin != NavigationOrigin::PageWithPersonsInput || input == 0 || input <= usedPersonInput)
            return false;
        usedPersonInput = input;
        return true;
    }

    // Asks the page's document where a navigation comes from, without waiting for it: the
    // answer comes on a later turn of the main run loop while the view is alive and in the
    // same generation. A document that does not answer in time (a busy script) has the
    // navigation counted as a frame's; before the first document there are no frames.
    void askOrigin(const net::URLRequest& request, std::function<void(Impl&, NavigationOrigin)> answered)
    {
        if (!committed) {
            post([answered = std::move(answered)](Impl& impl) { answered(impl, NavigationOrigin::Page); });
            return;
        }
        std::weak_ptr<Responder> weak = owner->weak_from_this();
        auto answer = [weak, generation = generation, answered = std::move(answered)](std::optional<ScriptValue> value) {
            auto self = std::static_pointer_cast<WebViewWebKit>(weak.lock());
            if (!self || self->m_impl->generation != generation)
                return;
            const std::string text = value ? value->text() : std::string();
            answered(*self->m_impl,
                text == "input"      ? NavigationOrigin::PageWithPersonsInput
                    : text == "page" ? NavigationOrigin::Page
                                     : NavigationOrigin::Frame);
        };
        evaluateLater(originQuestion(request.url().absoluteString(), lastPersonInput), kOriginQuestionTimeout, std::move(answer));
    }

    // Evaluates a script in the view's world without waiting for it: `answered` runs once, on
    // a later turn of the main run loop (never inside a nested wait), with the script's value,
    // or with nothing when the engine has not answered within `seconds`.
    void evaluateLater(const std::string& script, double seconds, std::function<void(std::optional<ScriptValue>)> answered)
    {
        struct Evaluation {
            std::function<void(std::optional<ScriptValue>)> answer;
            Timer deadline;
        };
        auto evaluation = std::make_shared<Evaluation>();
        evaluation->answer = std::move(answered);
        // Whichever comes first, the answer or the deadline, settles it.
        auto settle = [](const std::shared_ptr<Evaluation>& evaluation, std::optional<ScriptValue> value) {
            evaluation->deadline.stop();
            if (auto answer = std::exchange(evaluation->answer, nullptr))
                answer(std::move(value));
        };
        std::weak_ptr<Evaluation> weakEvaluation = evaluation;
        evaluation->deadline.start(
            seconds, RunLoop::Repeats::No,
            [weakEvaluation, settle] {
                if (auto evaluation = weakEvaluation.lock())
                    settle(evaluation, std::nullopt);
            },
            RunLoop::main());
        auto completion = asyncCompletion([evaluation, settle](GObject* source, GAsyncResult* result) {
            ErrorHolder error;
            ScriptValue value;
            if (JSCValue* engineValue = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out())) {
                keepScriptContext(engineValue);
                value = scriptValueOf(engineValue);
                g_object_unref(engineValue);
            }
            RunLoop::main()->post([evaluation, settle, value] { settle(evaluation, value); });
        });
        webkit_web_view_evaluate_javascript(webView(), script.data(), gssize(script.size()), kScriptWorld, nullptr, cancellable.get(),
            completion.callback, completion.data);
    }

    void notePersonInput(GdkEvent* event)
    {
        switch (gdk_event_get_event_type(event)) {
        case GDK_BUTTON_PRESS:
        case GDK_KEY_PRESS:
        case GDK_TOUCH_BEGIN:
            lastPersonInput = g_get_real_time() / 1000;
            break;
        default:
            break;
        }
    }

    // The view starts a navigation of its own main frame.
    void startOwnNavigation(const char* uri)
    {
        auto url = net::parseWebAddress(uri ? uri : "");
        ownURI = url ? std::optional<std::string>(url->absoluteString()) : std::nullopt;
    }

    // A main load still under way when the timer fires is stopped and fails as timed out.
    void startLoadTimer(double seconds)
    {
        std::weak_ptr<Responder> weak = owner->weak_from_this();
        loadTimer.start(
            seconds, RunLoop::Repeats::No,
            [weak] {
                auto self = std::static_pointer_cast<WebViewWebKit>(weak.lock());
                if (!self || !self->m_impl->mainLoadActive)
                    return;
                self->m_impl->timedOut = true;
                webkit_web_view_stop_loading(self->m_impl->webView());
            },
            RunLoop::main());
    }

    void loadChanged(WebKitLoadEvent event)
    {
        switch (event) {
        case WEBKIT_LOAD_STARTED: {
            mainLoadActive = true;
            mainProvisional = true;
            // The engine starts the main frame on the address the person's navigation was
            // allowed for: this load carries their intent.
            provisionalFromPerson = intendedAddress && *intendedAddress == viewAddress();
            if (provisionalFromPerson)
                intendedAddress.reset();
            loadFailed = false;
            refusedRedirect = false;
            timedOut = false;
            const double timeout = std::exchange(nextLoadTimeout, net::kDefaultRequestTimeout);
            const double overall = std::exchange(nextOverallTimeout, 0);
            bodyTimeout = overall > 0 ? overall : net::defaultOverallTimeout(timeout);
            startLoadTimer(timeout);
            deliverStart();
            break;
        }
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_COMMITTED: {
            startLoadTimer(bodyTimeout);
            mainProvisional = false;
            const char* uri = webkit_web_view_get_uri(webView());
            auto url = net::parseWebAddress(uri ? uri : "about:blank");
            net::URLRequest request(url ? *url : net::URL());
            request.setMainDocumentURL(request.url());
            committed = std::move(request);
            ++documentNumber;
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            loadTimer.stop();
            mainLoadActive = false;
            mainProvisional = false;
            if (!std::exchange(loadFailed, false))
                deliverFinish();
            refusedRedirect = false;
            timedOut = false;
            break;
        }
    }

    bool loadFailedWith(const char* uri, GError* error)
    {
        loadTimer.stop();
        const bool alreadyReported = std::exchange(loadFailed, true);
        if (std::exchange(refusedRedirect, false) || alreadyReported)
            return true; // A refused redirect ends its load quietly; one failure per load.
        deliverFailure(loadErrorCode(error, timedOut), uri ? uri : "");
        return true; // The engine shows no error page of its own.
    }

    bool failedWithCertificate(const char* uri)
    {
        // Never overridden: the load fails as untrusted.
        loadTimer.stop();
        if (!std::exchange(loadFailed, true))
            deliverFailure(net::URLErrorServerCertificateUntrusted, uri ? uri : "");
        return true;
    }

    void installDocumentScripts(const std::vector<std::string>& scripts)
    {
        webkit_user_content_manager_remove_all_scripts(userContent.get());
        std::vector<std::string> all { kPersonInputScript, pageFocusScript() };
        all.insert(all.end(), scripts.begin(), scripts.end());
        for (const auto& source : all) {
            // The top frame only: frames never hold the view's world.
            WebKitUserScript* script = webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, nullptr, nullptr);
            webkit_user_content_manager_add_script(userContent.get(), script);
            webkit_user_script_unref(script);
        }
    }

    void scriptMessageReceived(JSCValue* value)
    {
        std::string message = scriptValueOf(value).text();
        if (!takePageFocusMessage(GTK_WIDGET(webView()), message))
            owner->postScriptMessage(std::move(message));
    }

    void uriChanged()
    {
        // A move within the document on show changes the address without a load. The engine
        // also moves it to a load the view hands over, before it asks about that load: the
        // document on show stays until the load commits.
        if (mainLoadActive || !committed || ownURI || pendingQuestions > 0)
            return;
        const char* uri = webkit_web_view_get_uri(webView());
        if (auto url = net::parseWebAddress(uri ? uri : "")) {
            committed->setURL(*url);
            committed->setMainDocumentURL(*url);
        }
    }
};

static std::vector<WebViewWebKit*>& liveWebViews()
{
    // Never destroyed: views the application's statics hold go after exit handlers run.
    static auto* views = new std::vector<WebViewWebKit*>;
    return *views;
}

const std::vector<WebViewWebKit*>& WebViewWebKit::liveViews()
{
    return liveWebViews();
}

WebViewWebKit::WebViewWebKit(Rect frame) : WebView(frame), m_impl(std::make_unique<Impl>())
{
    liveWebViews().push_back(this);
    m_impl->owner = this;
    m_impl->cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    m_impl->userContent = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // Registered for the view's world only: the page's own scripts find no such handler.
    webkit_user_content_manager_register_script_message_handler(m_impl->userContent.get(), kScriptMessageHandler, kScriptWorld);
    auto* widget = g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "network-session", sharedNetworkSession(), "user-content-manager", m_impl->userContent.get(), nullptr);
    m_impl->view = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(widget)));
    m_impl->applyUserAgent();
    m_impl->installDocumentScripts({});

    // Impl lives as long as the view and the connections die with it, so the handlers may
    // hold it by reference.
    Impl& impl = *m_impl;
    auto* instance = m_impl->view.get();
    impl.signals.push_back(connectSignal(instance, "decide-policy",
        std::function<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
            [&impl](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
                return impl.decidePolicy(decision, type);
            })));
    impl.signals.push_back(connectSignal(instance, "load-changed",
        std::function<void(WebKitWebView*, WebKitLoadEvent)>([&impl](WebKitWebView*, WebKitLoadEvent event) { impl.loadChanged(event); })));
    impl.signals.push_back(connectSignal(instance, "load-failed",
        std::function<gboolean(WebKitWebView*, WebKitLoadEvent, char*, GError*)>(
            [&impl](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error) -> gboolean { return impl.loadFailedWith(uri, error); })));
    impl.signals.push_back(connectSignal(instance, "load-failed-with-tls-errors",
        std::function<gboolean(WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags)>(
            [&impl](WebKitWebView*, char* uri, GTlsCertificate*, GTlsCertificateFlags) -> gboolean {
                return impl.failedWithCertificate(uri);
            })));
    const std::string messageSignal = std::string("script-message-received::") + kScriptMessageHandler;
    impl.signals.push_back(connectSignal(m_impl->userContent.get(), messageSignal.c_str(),
        std::function<void(WebKitUserContentManager*, JSCValue*)>(
            [&impl](WebKitUserContentManager*, JSCValue* value) { impl.scriptMessageReceived(value); })));
    impl.signals.push_back(connectSignal(instance, "notify::uri",
        std::function<void(WebKitWebView*, GParamSpec*)>([&impl](WebKitWebView*, GParamSpec*) { impl.uriChanged(); })));
    impl.signals.push_back(connectSignal(instance, "mouse-target-changed",
        std::function<void(WebKitWebView*, WebKitHitTestResult*, guint)>([&impl](WebKitWebView*, WebKitHitTestResult* hit, guint) {
            impl.pointerOverLinkOrPicture = (webkit_hit_test_result_context_is_link(hit) || webkit_hit_test_result_context_is_image(hit))
                && !webkit_hit_test_result_context_is_selection(hit);
        })));
    // A selection's context menu carries the text-selection menu's own items.
    impl.signals.push_back(connectSignal(instance, "context-menu",
        std::function<gboolean(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*)>(
            [&impl](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit) -> gboolean {
                SelectionMenuGtk::extendPageMenu(menu, hit, impl.owner->sharedAs<View>());
                return FALSE;
            })));
    // Noted before the engine sees them, so the page's document never notes a press or key
    // earlier than the view does.
    auto* inputWatch = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(inputWatch, GTK_PHASE_CAPTURE);
    impl.signals.push_back(connectSignal(inputWatch, "event",
        std::function<gboolean(GtkEventControllerLegacy*, GdkEvent*)>([&impl](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
            impl.notePersonInput(event);
            return FALSE;
        })));
    gtk_widget_add_controller(GTK_WIDGET(instance), inputWatch);
    impl.signals.push_back(connectSignal(instance, "context-menu-dismissed",
        std::function<void(WebKitWebView*)>([](WebKitWebView*) { SelectionMenuGtk::pageMenuDismissed(); })));
}

WebViewWebKit::~WebViewWebKit()
{
    std::erase(liveWebViews(), this);
    g_cancellable_cancel(m_impl->cancellable.get());
    m_impl->signals.clear();
    m_impl->loadTimer.stop();
    auto* widget = GTK_WIDGET(m_impl->view.get());
    if (auto* parent = gtk_widget_get_parent(widget)) {
        if (GTK_IS_FIXED(parent))
            gtk_fixed_remove(GTK_FIXED(parent), widget);
        else
            gtk_widget_unparent(widget);
    }
    webkit_web_view_stop_loading(m_impl->view.get());
}

std::shared_ptr<WebViewWebKit> WebViewWebKit::create(Rect frame)
{
    return std::make_shared<WebViewWebKit>(frame);
}

void WebViewWebKit::loadRequest(const net::URLRequest& request)
{
    ++m_impl->queuedLoads;
    m_impl->post([request](Impl& impl) {
        --impl.queuedLoads;
        auto* engineRequest = webkit_uri_request_new(request.url().absoluteString().c_str());
        if (auto* headers = webkit_uri_request_get_http_headers(engineRequest)) {
            for (const auto& [name, value] : request.allHTTPHeaderFields().fields()) {
                // The engine sets these itself from the process-wide agent and the cookies it
                // shares with the cookie jar.
                if (net::HTTPHeaders::namesEqual(name, "User-Agent") || net::HTTPHeaders::namesEqual(name, "Cookie"))
                    continue;
                soup_message_headers_replace(headers, name.c_str(), value.c_str());
            }
        }
        if (request.timeoutInterval() > 0)
            impl.nextLoadTimeout = request.timeoutInterval();
        impl.nextOverallTimeout = request.overallTimeoutInterval();
        impl.applyUserAgent();
        impl.startOwnNavigation(webkit_uri_request_get_uri(engineRequest));
        webkit_web_view_load_request(impl.webView(), engineRequest);
        g_object_unref(engineRequest);
    });
}

void WebViewWebKit::loadHTMLString_baseURL(const std::string& html, const std::optional<net::URL>& baseURL)
{
    ++m_impl->queuedLoads;
    std::optional<std::string> base;
    if (baseURL && baseURL->isValid())
        base = baseURL->absoluteString();
    m_impl->post([html, base](Impl& impl) {
        --impl.queuedLoads;
        impl.applyUserAgent();
        impl.startOwnNavigation(base ? base->c_str() : "about:blank");
        webkit_web_view_load_html(impl.webView(), html.c_str(), base ? base->c_str() : nullptr);
    });
}

void WebViewWebKit::stopLoading()
{
    ++m_impl->generation;
    m_impl->queuedLoads = 0;
    m_impl->pendingQuestions = 0;
    m_impl->intendedAddress.reset();
    if (m_impl->mainLoadActive)
        webkit_web_view_stop_loading(m_impl->webView());
}

void WebViewWebKit::reload()
{
    if (!m_impl->committed)
        return;
    ++m_impl->queuedLoads;
    m_impl->post([](Impl& impl) {
        --impl.queuedLoads;
        impl.applyUserAgent();
        impl.startOwnNavigation(webkit_web_view_get_uri(impl.webView()));
        webkit_web_view_reload(impl.webView());
    });
}

bool WebViewWebKit::isLoading() const
{
    return m_impl->queuedLoads > 0 || m_impl->pendingQuestions > 0 || m_impl->mainLoadActive;
}

std::optional<net::URLRequest> WebViewWebKit::request() const
{
    return m_impl->committed;
}

std::string WebViewWebKit::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    if (!m_impl->committed)
        return {};
    struct Evaluation {
        bool done { false };
        ScriptValue value;
    };
    auto evaluation = std::make_shared<Evaluation>();
    auto completion = asyncCompletion([evaluation](GObject* source, GAsyncResult* result) {
        ErrorHolder error;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out())) {
            keepScriptContext(value);
            evaluation->value = scriptValueOf(value);
            g_object_unref(value);
        }
        evaluation->done = true;
    });
    CallCancellable cancellable(m_impl->cancellable.get());
    webkit_web_view_evaluate_javascript(m_impl->webView(), script.data(), gssize(script.size()), kScriptWorld, nullptr, cancellable.get(),
        completion.callback, completion.data);
    if (!waitNested([&] { return evaluation->done; }, kScriptTimeout)) {
        log("WebView: a script did not answer in time");
        cancellable.cancel();
        return {};
    }
    return evaluation->value.text();
}

void WebViewWebKit::evaluateJavaScript_completionHandler(const std::string& script, ScriptCompletion completion)
{
    std::weak_ptr<Responder> weak = weak_from_this();
    auto answer = [weak, document = m_impl->documentNumber, completion = std::move(completion)](std::optional<ScriptValue> value) {
        auto self = std::static_pointer_cast<WebViewWebKit>(weak.lock());
        if (!self || self->m_impl->documentNumber != document)
            return;
        if (!value)
            log("WebView: a script did not answer in time");
        if (completion)
            completion(value ? value->text() : std::string());
    };
    if (!m_impl->committed) {
        RunLoop::main()->post([answer = std::move(answer)] { answer(std::nullopt); });
        return;
    }
    m_impl->evaluateLater(script, kScriptTimeout, std::move(answer));
}

bool WebViewWebKit::pointerIsOverLinkOrPicture() const
{
    return m_impl->pointerOverLinkOrPicture;
}

std::shared_ptr<Image> WebViewWebKit::snapshot() const
{
    // The page as the window last drew it, from the frame the engine last handed over: asking
    // the engine for a new picture would wait on the page, which a busy page never answers.
    GtkWidget* widget = GTK_WIDGET(m_impl->webView());
    if (!m_impl->committed || !gtk_widget_get_mapped(widget))
        return nullptr;
    return widgetPicture(widget, GRAPHENE_RECT_INIT(0, 0, float(gtk_widget_get_width(widget)), float(gtk_widget_get_height(widget))),
        gtk_widget_get_scale_factor(widget));
}

void WebViewWebKit::drawRect(GraphicsContext& context, const Rect& rect)
{
    if (WindowGtk::isPainting())
        return;
    WebView::drawRect(context, rect);
}

void WebViewWebKit::documentScriptsDidChange()
{
    m_impl->installDocumentScripts(documentScripts());
}

void* WebViewWebKit::nativeWidget() const
{
    return GTK_WIDGET(m_impl->webView());
}

}
