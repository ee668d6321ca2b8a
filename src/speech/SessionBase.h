#pragma once

// SessionBase: one conversation with the remote speech platform, carried as one HTTP
// exchange at a time. Before its own request a session prepares the platform session
// once per process (a connection id, then the language setting); the id and the
// prepared flag are shared by every session and touched only on the main thread.
//
// A step's completion receives nothing for a finished exchange (the status and the body
// are then in lastHttpStatusCode() and lastResponseString()), "_cancel" for a cancelled
// one, or an error text. Replies are bounded (SpeechPlatform::kMaxReplyBytes, a sound's
// download kMaxSoundBytes); a longer one fails its step. Sessions live in shared
// pointers: the connection holds its delegate weakly, so a session that goes away simply
// stops hearing.
//
// Where the platform is the application's own service (a host setting of "local"), the
// preparation first waits for that service to answer; when it cannot start, the step
// fails as a connection failure would (the "Server error" alert, then the error).

#include "platform/foundation/Result.h"
#include "platform/net/URLConnection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class SessionBase : public platform::net::URLConnectionDelegate, public std::enable_shared_from_this<SessionBase> {
public:
    using Completion = std::function<void(const std::optional<std::string>&)>;

    static constexpr const char* kCancelled = "_cancel";

    SessionBase() = default;
    ~SessionBase() override;
    SessionBase(const SessionBase&) = delete;
    SessionBase& operator=(const SessionBase&) = delete;

    void startPreparingSession();
    void startGettingUrl_andDelegate(const std::string& url, Completion completion);
    void startPostToUrl_withData_andDelegate(const std::string& url, const std::string& bytes, Completion completion);
    void startRequestToUrl_method_withData_andDelegate(
        const std::string& url, const std::string& method, const std::string& bytes, Completion completion);
    // The next exchange's reply may be this long (a sound); later ones are short again.
    void allowLongReply(std::size_t maxBytes) { m_maxReplyBytes = maxBytes; }
    // The next exchange may wait this long for its answer (work the platform does while
    // it waits); later ones have the usual time-out again.
    void allowLongWait(double seconds) { m_waitSeconds = seconds; }

    // Stops the running exchange (or the wait for the local service); its completion
    // hears "_cancel". Nothing happens when no exchange is open.
    void cancel();
    bool isInProgress() const { return m_inProgress; }
    bool isCanceled() const { return m_canceled; }

    int lastHttpStatusCode() const { return m_lastHttpStatusCode; }
    const std::optional<std::string>& lastResponseString() const { return m_lastResponseString; }

    // The process-wide platform session.
    static std::string connectionId();
    static bool isSessionPrepared();
    // Forgets the platform session, as a new process would (tests).
    static void resetPlatformSession();

    // The class name used in log lines.
    virtual const char* className() const { return "SessionBase"; }

    // URL connection callbacks.
    void didReceiveResponse(platform::net::URLConnection&, const platform::net::URLResponse&) override;
    void didReceiveData(platform::net::URLConnection&, platform::Data&& piece) override;
    void didFinishLoading(platform::net::URLConnection&) override;
    void didFailWithError(platform::net::URLConnection&, const platform::Error&) override;

protected:
    // Whether this session's requests go to the local service; the base looks at the
    // message page's host, sessions with servlets add theirs.
    virtual bool needsLocalService() const;
    virtual void sessionPreparedSuccessfully();
    virtual void sessionPreparedWithError(const std::string& error);

    void setInProgress(bool inProgress) { m_inProgress = inProgress; }
    // The platform's message page as text; empty when the settings name none.
    static std::string messagePage();
    // Runs the remembered completion once with `argument`.
    void finishStep(const std::optional<std::string>& argument);

private:
    void continuePreparing();
    void localServiceAnswered(const platform::Result<int>& outcome);
    void startGettingConnectionId();
    void gotConnectionId(const std::optional<std::string>& error);
    void startSettingLanguage();
    void languageSet(const std::optional<std::string>& error);
    void failExchange(const std::string& description, bool showAlert);

    std::shared_ptr<platform::net::URLConnection> m_connection;
    Completion m_currentPostSelector;
    bool m_canceled { false };
    std::string m_lastResponseData;
    std::optional<std::string> m_lastResponseString;
    int m_lastHttpStatusCode { 0 };
    bool m_inProgress { false };
    std::size_t m_maxReplyBytes { 0 };
    std::size_t m_exchangeMaxReplyBytes { 0 };
    double m_waitSeconds { 0 };
    bool m_waitingForService { false };
    unsigned m_serviceWait { 0 };
};
