#pragma once

// DialogSession: a text question to the speech platform's dialog bot, answered by a
// reply text. Codes: 0 done, -1 cancelled, 1 the platform session could not be prepared,
// 2 the question could not be escaped, 3 the exchange failed, 4 an HTTP status other
// than 200. The application makes one at start-up; it is the sender of the read-aloud
// speak dispatcher, and in dialog mode push-to-talk puts the recognised words to it.

#include "speech/SessionBase.h"

#include <memory>
#include <string>

class DialogSession;

class DialogSessionListener {
public:
    virtual ~DialogSessionListener() = default;
    virtual void dialogSession_completedWithCode_reply(DialogSession* session, int code, const std::optional<std::string>& reply) = 0;
};

class DialogSession : public SessionBase {
public:
    static constexpr const char* kServletPath = "/quendaPlatica/servlet/quendaPlatica";

    static std::shared_ptr<DialogSession> create() { return std::make_shared<DialogSession>(); }

    void startDialog_delegate(const std::string& question, std::weak_ptr<DialogSessionListener> delegate);
    const char* className() const override { return "DialogSession"; }

protected:
    bool needsLocalService() const override;
    void sessionPreparedSuccessfully() override;
    void sessionPreparedWithError(const std::string& error) override;

private:
    void gotDialogReply(const std::optional<std::string>& error);
    void report(int code, const std::string& reply);

    std::string m_dialogRequest;
    std::weak_ptr<DialogSessionListener> m_delegate;
};
