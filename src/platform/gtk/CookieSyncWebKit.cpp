/*
 * Keeps the cookie jar and the web engine's cookie manager in step on the main thread. Jar changes
 * are posted to the main thread and become engine operations (give, take, clearEngine), each
 * counted in `inFlight` and `operations` until it completes. The engine's "changed" signal starts
 * queryEngine, which waits while own operations are pending and throws away any reading that an
 * own operation overlapped. takeEngineCookies then folds an accepted reading into the jar. `known`
 * records what the engine is believed to hold, so the jar's echo of a change the engine made is
 * recognised and not sent back.
 */
#include "platform/gtk/CookieSyncWebKit.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gtk/GObjectSupport.h"
#include "platform/gtk/WebKitSession.h"
#include "platform/net/CookieJar.h"

#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::gtk {

namespace {

// Frees the SoupCookie made by toSoup once the pointer leaves scope, which in give and take is
// right after the engine call has been started.
struct SoupCookieDeleter {
    void operator()(SoupCookie* cookie) const { soup_cookie_free(cookie); }
};
using SoupCookiePtr = std::unique_ptr<SoupCookie, SoupCookieDeleter>;

// The cookie starts with max age -1, which libsoup treats as a session cookie; only a jar cookie
// with an expiry gets one, floored to whole seconds, so 100.7 becomes 100.
SoupCookiePtr toSoup(const net::Cookie& cookie)
{
    SoupCookiePtr made(soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(), cookie.path.c_str(), -1));
    if (cookie.expires) {
        GDateTime* expires = g_date_time_new_from_unix_utc(gint64(std::floor(*cookie.expires)));
        soup_cookie_set_expires(made.get(), expires);
        g_date_time_unref(expires);
    }
    soup_cookie_set_secure(made.get(), cookie.secure);
    soup_cookie_set_http_only(made.get(), cookie.httpOnly);
    return made;
}

// The expiry comes back as whole seconds held in a double; a cookie without an expiry leaves
// `expires` empty.
net::Cookie fromSoup(SoupCookie* cookie)
{
    net::Cookie made;
    made.name = soup_cookie_get_name(cookie);
    made.value = soup_cookie_get_value(cookie);
    made.domain = soup_cookie_get_domain(cookie);
    made.path = soup_cookie_get_path(cookie);
    if (GDateTime* expires = soup_cookie_get_expires(cookie))
        made.expires = double(g_date_time_to_unix(expires));
    made.secure = soup_cookie_get_secure(cookie);
    made.httpOnly = soup_cookie_get_http_only(cookie);
    return made;
}

// Expiries are compared in whole seconds because a round trip through the engine keeps only whole
// seconds: 100.7 from the jar and 100.0 read back both floor to 100 and count as equal. Without
// this, every reading would look changed and be written back and forth.
bool sameContent(const net::Cookie& a, const net::Cookie& b)
{
    auto seconds = [](const std::optional<double>& expires) {
        return expires ? std::optional<long long>(std::llround(std::floor(*expires))) : std::nullopt;
    };
    return a.sameIdentity(b) && a.value == b.value && seconds(a.expires) == seconds(b.expires) && a.secure == b.secure
        && a.httpOnly == b.httpOnly;
}

}

// Held by shared_ptr so that async completions, the signal handler and posted tasks keep only weak
// references and do nothing once the sync is gone.
struct CookieSyncWebKit::Impl : std::enable_shared_from_this<Impl> {
    net::CookieJar& jar;
    WebKitCookieManager* manager { nullptr };
    WebKitWebsiteDataManager* dataManager { nullptr };
    // Cancelled by the destructor, which ends every engine call still pending.
    GObjectPtr<GCancellable> cancellable;
    SignalConnection changedSignal;
    net::CookieJar::ObserverId observer { 0 };

    // What the engine holds as far as this side knows, and whether the engine has
    // reported each one itself.
    struct Known {
        net::Cookie cookie;
        // Set only when an engine reading contained the cookie. Only confirmed entries are deleted
        // from the jar when a later reading lacks them, so a cookie given but not yet taken or
        // refused by the engine stays in the jar.
        bool confirmed { false };
    };
    std::vector<Known> known;
    // Own engine operations started and not yet completed; a reading of the engine waits until
    // this is zero.
    int inFlight { 0 };
    // Jar changes posted to the main thread and not yet applied; read only by isSettled.
    int postedChanges { 0 };
    // Own operations so far; a reading of the engine begun before the last one is stale.
    std::uint64_t operations { 0 };
    bool queryRunning { false };
    // A reading was asked for while one could not start; finished and the query completion repeat
    // it once the way is clear.
    bool engineChanged { false };

    explicit Impl(net::CookieJar& cookieJar) : jar(cookieJar) { }

    // Matching is by identity, not content. give and takeEngineCookies erase a match before
    // pushing, so the record holds at most one entry per identity.
    std::vector<Known>::iterator find(const net::Cookie& cookie)
    {
        return std::find_if(known.begin(), known.end(), [&](const Known& k) { return k.cookie.sameIdentity(cookie); });
    }

    // Runs on each operation's completion; the last one to finish starts any reading that had to
    // wait.
    void finished()
    {
        --inFlight;
        if (inFlight == 0 && engineChanged)
            queryEngine();
    }

    // Counts the operation before it starts, both as pending and in the running total that
    // readings are checked against, and hands back the callback and data pair for the engine call.
    GAsyncReadyCallback operationDone(gpointer& data)
    {
        ++inFlight;
        ++operations;
        std::weak_ptr<Impl> weak = weak_from_this();
        auto completion = asyncCompletion([weak](GObject*, GAsyncResult*) {
            if (auto self = weak.lock())
                self->finished();
        });
        data = completion.data;
        return completion.callback;
    }

    // A cookie whose content already matches the record is not sent again; this stops the jar's
    // notice of a change taken from the engine from going back to it. A replaced entry starts
    // unconfirmed.
    void give(const net::Cookie& cookie)
    {
        auto it = find(cookie);
        if (it != known.end() && sameContent(it->cookie, cookie))
            return;
        if (it != known.end())
            known.erase(it);
        known.push_back({ cookie, false });
        auto soup = toSoup(cookie);
        gpointer data = nullptr;
        GAsyncReadyCallback callback = operationDone(data);
        webkit_cookie_manager_add_cookie(manager, soup.get(), cancellable.get(), callback, data);
    }

    // Only cookies in the record are deleted from the engine, and the recorded fields are used,
    // since the jar's copy may differ in value or expiry.
    void take(const net::Cookie& cookie)
    {
        auto it = find(cookie);
        if (it == known.end())
            return;
        auto soup = toSoup(it->cookie);
        known.erase(it);
        gpointer data = nullptr;
        GAsyncReadyCallback callback = operationDone(data);
        webkit_cookie_manager_delete_cookie(manager, soup.get(), cancellable.get(), callback, data);
    }

    // Drops the whole record and every cookie the engine holds; a timespan of 0 means data of any
    // age.
    void clearEngine()
    {
        known.clear();
        gpointer data = nullptr;
        GAsyncReadyCallback callback = operationDone(data);
        webkit_website_data_manager_clear(dataManager, WEBKIT_WEBSITE_DATA_COOKIES, 0, cancellable.get(), callback, data);
    }

    // Clearing comes first, then deletions, then stores, so a change that both removes all and
    // stores cookies leaves the stored ones in the engine.
    void applyJarChange(const net::CookieJar::Change& change)
    {
        if (change.removedAll)
            clearEngine();
        for (const auto& cookie : change.deleted)
            take(cookie);
        for (const auto& cookie : change.stored)
            give(cookie);
    }

    void queryEngine()
    {
        // Deferred while own operations run or another reading is pending; `engineChanged` has it
        // repeated later.
        if (inFlight > 0 || queryRunning) {
            engineChanged = true;
            return;
        }
        engineChanged = false;
        queryRunning = true;
        // The number of own operations at the start; a different number at the end means one
        // started meanwhile.
        const std::uint64_t asOf = operations;
        std::weak_ptr<Impl> weak = weak_from_this();
        auto completion = asyncCompletion([weak, asOf](GObject* source, GAsyncResult* result) {
            ErrorHolder error;
            // The list is read and freed before the weak lock, so it is released even when the
            // sync is gone.
            GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, error.out());
            std::vector<net::Cookie> engine;
            for (GList* entry = cookies; entry; entry = entry->next)
                engine.push_back(fromSoup(static_cast<SoupCookie*>(entry->data)));
            g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            auto self = weak.lock();
            // Cancellation comes only from the destructor, so there is nothing left to update.
            if (!self || isCancelled(error.error))
                return;
            self->queryRunning = false;
            // A failed reading is logged and not retried until the next change signal.
            if (error.error) {
                log(std::string("Cookies: the web engine's cookies could not be read: ") + error.error->message);
                return;
            }
            // Something of ours happened meanwhile: this reading may be out of date.
            if (self->operations != asOf || self->inFlight > 0 || self->engineChanged) {
                // Example: a reading starts with `asOf` 4, then a jar change gives a cookie,
                // making `operations` 5; the reading is dropped and a new one is asked for, which
                // waits until that give completes.
                self->queryEngine();
                return;
            }
            self->takeEngineCookies(engine);
        });
        webkit_cookie_manager_get_all_cookies(manager, cancellable.get(), completion.callback, completion.data);
    }

    // The engine's cookies as it reports them: new and changed ones go to the jar, and
    // ones it had and lost are deleted there. The record is updated first, so the jar's
    // own notice of the change finds nothing to give back.
    void takeEngineCookies(const std::vector<net::Cookie>& engine)
    {
        // Collects the reported cookies that are new or whose content differs, and marks every
        // reported one confirmed in the record.
        std::vector<net::Cookie> stored;
        for (const auto& cookie : engine) {
            auto it = find(cookie);
            if (it == known.end() || !sameContent(it->cookie, cookie))
                stored.push_back(cookie);
            if (it != known.end())
                known.erase(it);
            known.push_back({ cookie, true });
        }
        std::vector<net::Cookie> lost;
        // A record entry missing from the reading is lost only if it was confirmed; unconfirmed
        // ones are kept as given.
        std::erase_if(known, [&](const Known& k) {
            const bool present = std::any_of(engine.begin(), engine.end(), [&](const net::Cookie& c) { return c.sameIdentity(k.cookie); });
            if (!present && k.confirmed)
                lost.push_back(k.cookie);
            return !present && k.confirmed;
        });
        // The record is already updated here, so the jar's posted notice of these writes reaches
        // give with matching content and goes no further.
        if (!stored.empty())
            jar.setCookies(stored);
        for (const auto& cookie : lost)
            jar.deleteCookie(cookie);
    }
};

CookieSyncWebKit::CookieSyncWebKit(net::CookieJar& jar) : m_impl(std::make_shared<Impl>(jar))
{
    Impl& impl = *m_impl;
    // Both managers come from the shared network session, so every web view made on it sees the
    // same cookies.
    WebKitNetworkSession* session = sharedNetworkSession();
    impl.manager = webkit_network_session_get_cookie_manager(session);
    impl.dataManager = webkit_network_session_get_website_data_manager(session);
    impl.cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    std::weak_ptr<Impl> weak = m_impl;
    impl.changedSignal = connectSignal(impl.manager, "changed", std::function<void(WebKitCookieManager*)>([weak](WebKitCookieManager*) {
        if (auto self = weak.lock())
            self->queryEngine();
    }));
    // The observer may run on any thread; it only counts the change and posts it, and the engine
    // is touched in the posted task.
    impl.observer = jar.addObserver([weak](const net::CookieJar::Change& change) {
        auto self = weak.lock();
        if (!self)
            return;
        // The jar changes on any thread; the engine is the main thread's.
        ++self->postedChanges;
        // The change is copied into the task, since the observer's argument does not outlive the
        // call.
        RunLoop::main()->post([weak, change] {
            if (auto self = weak.lock()) {
                --self->postedChanges;
                self->applyJarChange(change);
            }
        });
    });
    // The engine starts from what the jar kept.
    for (const auto& cookie : jar.cookies())
        impl.give(cookie);
    // When gives were started above, this reading waits until they complete.
    impl.queryEngine();
}

CookieSyncWebKit::~CookieSyncWebKit()
{
    // The observer is removed first so no new changes are posted; tasks already posted find the
    // Impl gone once the last shared reference is released.
    m_impl->jar.removeObserver(m_impl->observer);
    m_impl->changedSignal.disconnect();
    g_cancellable_cancel(m_impl->cancellable.get());
}

bool CookieSyncWebKit::isSettled() const
{
    // Settled means no own operation pending, no jar change waiting to be applied, no reading
    // running and none waiting to be repeated.
    return m_impl->inFlight == 0 && m_impl->postedChanges == 0 && !m_impl->queryRunning && !m_impl->engineChanged;
}

}
