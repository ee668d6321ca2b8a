/*
 * Carries a session's HTTP exchanges and prepares the process-wide platform session. Preparation
 * may first wait on the local service. Then continuePreparing either reports success at once or
 * posts the connection-id request followed by the language setting. Each exchange stores one
 * completion in startRequestToUrl_method_withData_andDelegate. The connection callbacks collect
 * the body and end in finishStep, which runs that completion with nothing on success or with a
 * text on failure or cancel.
 */
#include "speech/SessionBase.h"

#include "speech/LocalSpeechService.h"
#include "speech/SpeechPlatform.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetErrors.h"
#include "platform/ui/AlertView.h"

using platform::format;
using platform::net::URL;
using platform::net::URLConnection;
using platform::net::URLRequest;

namespace {

// The shared record behind connectionId() and isSessionPrepared(); it is replaced whole on reset
// or when the local service's generation changes.
struct PlatformSession {
    std::string connectionId;
    bool prepared { false };
    // The local service's start this session was made with; a restarted service knows
    // nothing of an earlier one's connection id.
    unsigned serviceGeneration { 0 };
};

PlatformSession& platformSession()
{
    static PlatformSession session;
    return session;
}

void showServerErrorAlert(const std::string& description)
{
    auto show = [description] {
        std::string title = platform::Bundle::main().localizedString("Server error", {}, "Errors");
        platform::AlertView::create(title, description, {}, std::string("OK"))->show();
    };
    // Off the main thread the alert is posted to the main thread and this call waits, so the alert
    // has been shown before the error is reported.
    if (platform::RunLoop::isMainThread())
        show();
    else
        platform::RunLoop::performOnMain(show, platform::RunLoop::Wait::Yes);
}

}

SessionBase::~SessionBase()
{
    if (m_connection)
        m_connection->cancel();
}

std::string SessionBase::connectionId()
{
    return platformSession().connectionId;
}

bool SessionBase::isSessionPrepared()
{
    return platformSession().prepared;
}

void SessionBase::resetPlatformSession()
{
    platformSession() = {};
}

std::string SessionBase::messagePage()
{
    auto url = SpeechPlatform::messagePageURL();
    return url ? url->absoluteString() : std::string();
}

bool SessionBase::needsLocalService() const
{
    return SpeechPlatform::isLocal("speech.host");
}

void SessionBase::startPreparingSession()
{
    // A new preparation clears an earlier cancel, so requests made after it are sent again.
    m_canceled = false;
    if (!needsLocalService()) {
        continuePreparing();
        return;
    }
    auto& service = LocalSpeechService::shared();
    if (service.isRunning()) {
        localServiceAnswered(0);
        return;
    }
    m_waitingForService = true;
    // Each wait gets its own number: a first preparation waits with 1 and a second with 2, so the
    // first answer then finds 2 here and is dropped.
    const unsigned wait = ++m_serviceWait;
    std::weak_ptr<SessionBase> weak = shared_from_this();
    // Because the session is held weakly, a pending wait does not keep it alive.
    service.whenReady([weak, wait](const platform::Result<int>& outcome) {
        auto self = weak.lock();
        // A cancel, or a later preparation, has taken this wait's place.
        if (!self || !self->m_waitingForService || self->m_serviceWait != wait)
            return;
        self->m_waitingForService = false;
        self->localServiceAnswered(outcome);
    });
}

void SessionBase::localServiceAnswered(const platform::Result<int>& outcome)
{
    if (!outcome.ok()) {
        std::string description = outcome.error().localizedDescription();
        showServerErrorAlert(description);
        sessionPreparedWithError(format("Unable to get a connection id: %@", description));
        return;
    }
    auto& session = platformSession();
    const unsigned generation = LocalSpeechService::shared().generation();
    // With generation 1 recorded and the service restarted at 2, the id and the prepared flag are
    // cleared and 2 is recorded, so a new id is requested.
    if (session.serviceGeneration != generation) {
        session = {};
        session.serviceGeneration = generation;
    }
    continuePreparing();
}

void SessionBase::continuePreparing()
{
    if (platformSession().prepared)
        sessionPreparedSuccessfully();
    else
        startGettingConnectionId();
}

void SessionBase::startGettingUrl_andDelegate(const std::string& url, Completion completion)
{
    startRequestToUrl_method_withData_andDelegate(url, "GET", {}, std::move(completion));
}

void SessionBase::startPostToUrl_withData_andDelegate(const std::string& url, const std::string& bytes, Completion completion)
{
    startRequestToUrl_method_withData_andDelegate(url, "POST", bytes, std::move(completion));
}

void SessionBase::startRequestToUrl_method_withData_andDelegate(
    const std::string& url, const std::string& method, const std::string& bytes, Completion completion)
{
    // Once cancelled, each request completes at once with _cancel and opens no connection, until
    // startPreparingSession clears the flag.
    if (m_canceled) {
        if (completion)
            completion(std::string(kCancelled));
        return;
    }
    if (m_connection) {
        // One exchange at a time: a new one replaces the running one.
        m_connection->cancel();
        m_connection.reset();
    }
    m_currentPostSelector = std::move(completion);
    // Both allowances are one-shot and are read and reset here: after
    // allowLongReply(kMaxSoundBytes) this exchange may take 16 MiB, while the next one is back to
    // 64 KiB.
    m_exchangeMaxReplyBytes = m_maxReplyBytes ? m_maxReplyBytes : SpeechPlatform::kMaxReplyBytes;
    m_maxReplyBytes = 0;
    const double waitSeconds = std::exchange(m_waitSeconds, 0);

    std::shared_ptr<URLConnection> connection;
    if (auto parsed = URL::parse(url)) {
        URLRequest request(*parsed);
        request.setHTTPMethod(method);
        request.setHTTPBody(platform::Data(bytes.begin(), bytes.end()));
        // The platform's replies are never stored or shared with other requests.
        request.setHTTPShouldHandleCookies(false);
        request.setMaximumBodyLength(m_exchangeMaxReplyBytes);
        if (waitSeconds > 0)
            request.setTimeoutInterval(waitSeconds);
        LocalSpeechService::authorize(request);
        connection = URLConnection::create(request, std::weak_ptr<URLConnectionDelegate>(shared_from_this()));
    }
    // A URL that does not parse, or a connection that cannot be created, ends the step at once
    // with an error text.
    if (!connection) {
        platform::log(format("Unable to create a %@ request to %@", method, url));
        finishStep(format("Unable to create a request to %@", url));
        return;
    }
    m_connection = std::move(connection);
}

void SessionBase::cancel()
{
    // During the service wait no completion is stored, so the cancel goes to
    // sessionPreparedWithError. Clearing the waiting flag makes the service's later answer return
    // unheard.
    if (m_waitingForService) {
        platform::log(format("Cancelling session %@", className()));
        m_canceled = true;
        m_waitingForService = false;
        sessionPreparedWithError(std::string(kCancelled));
        return;
    }
    if (!m_connection)
        return;
    platform::log(format("Cancelling session %@", className()));
    m_canceled = true;
    m_connection->cancel();
    m_connection.reset();
    finishStep(std::string(kCancelled));
}

void SessionBase::finishStep(const std::optional<std::string>& argument)
{
    // The completion is moved out before it runs, so it runs only once. It may also start the next
    // exchange without this call erasing the completion that exchange stores.
    Completion completion = std::move(m_currentPostSelector);
    m_currentPostSelector = nullptr;
    if (completion)
        completion(argument);
}

void SessionBase::didReceiveResponse(URLConnection&, const platform::net::URLResponse& response)
{
    m_lastHttpStatusCode = response.statusCode();
    m_lastResponseData.clear();
}

void SessionBase::didReceiveData(URLConnection& connection, platform::Data&& data)
{
    // The total is checked before appending: with a 65536-byte limit, 60000 bytes held and a
    // 6000-byte piece, 66000 exceeds the limit. The connection is then cancelled and the step
    // fails without an alert.
    if (m_lastResponseData.size() + data.size() > m_exchangeMaxReplyBytes) {
        connection.cancel();
        failExchange("The speech platform's reply is too long.", false);
        return;
    }
    m_lastResponseData.append(data.begin(), data.end());
}

void SessionBase::didFinishLoading(URLConnection&)
{
    m_lastResponseString = std::move(m_lastResponseData);
    m_lastResponseData.clear();
    // The connection is dropped first, so a completion that opens the next exchange finds no
    // connection to cancel.
    m_connection.reset();
    finishStep(std::nullopt);
}

void SessionBase::didFailWithError(URLConnection&, const platform::Error& error)
{
    // The connection's own limit from setMaximumBodyLength ends here and is reported like the
    // check in didReceiveData, without an alert. Any other failure shows the Server error alert.
    if (error.code() == platform::net::URLErrorDataLengthExceedsMaximum) {
        failExchange("The speech platform's reply is too long.", false);
        return;
    }
    failExchange(error.localizedDescription(), true);
}

void SessionBase::failExchange(const std::string& description, bool showAlert)
{
    // Keep this session alive through the completion, which may drop the last owner.
    auto self = shared_from_this();
    if (showAlert)
        showServerErrorAlert(description);
    // After a failure, lastResponseString() holds no value rather than an earlier exchange's body.
    m_lastResponseString.reset();
    m_lastResponseData.clear();
    m_connection.reset();
    finishStep(description);
}

void SessionBase::sessionPreparedSuccessfully()
{
    platformSession().prepared = true;
}

void SessionBase::sessionPreparedWithError(const std::string& error)
{
    platform::log(format("Unable to prepare a session: %@", error));
}

void SessionBase::startGettingConnectionId()
{
    std::weak_ptr<SessionBase> weak = shared_from_this();
    startPostToUrl_withData_andDelegate(messagePage(),
        SpeechPlatform::message(SpeechPlatform::kGetConnectionId, SpeechPlatform::clientCode()),
        [weak](const std::optional<std::string>& error) {
            if (auto self = weak.lock())
                self->gotConnectionId(error);
        });
}

void SessionBase::gotConnectionId(const std::optional<std::string>& error)
{
    if (error) {
        // A cancel is passed on as the bare _cancel text; any other error gets a prefix.
        sessionPreparedWithError(*error == kCancelled ? *error : format("Unable to get a connection id: %@", *error));
        return;
    }
    const std::string reply = m_lastResponseString.value_or(std::string());
    // The id is the text before the first |||, so abc|||rest gives abc; a reply without ||| fails
    // preparation.
    auto separator = reply.find("|||");
    if (separator == std::string::npos) {
        sessionPreparedWithError("invalid format of the connection ID response");
        return;
    }
    platformSession().connectionId = reply.substr(0, separator);
    startSettingLanguage();
}

void SessionBase::startSettingLanguage()
{
    std::weak_ptr<SessionBase> weak = shared_from_this();
    std::string payload = platformSession().connectionId + "|" + SpeechPlatform::kSessionLanguage;
    startPostToUrl_withData_andDelegate(
        messagePage(), SpeechPlatform::message(SpeechPlatform::kSetLanguage, payload), [weak](const std::optional<std::string>& error) {
            if (auto self = weak.lock())
                self->languageSet(error);
        });
}

void SessionBase::languageSet(const std::optional<std::string>& error)
{
    // Only this success sets the shared prepared flag. After any failure, the next preparation
    // requests the connection id again.
    if (!error) {
        sessionPreparedSuccessfully();
        return;
    }
    if (*error == kCancelled) {
        platform::log("Cancelled setting language");
        sessionPreparedWithError(*error);
        return;
    }
    std::string text = format("Unable to set the language: %@", *error);
    platform::log(text);
    sessionPreparedWithError(text);
}
