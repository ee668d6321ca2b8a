#pragma once

// FastDialogSession: recorded audio to the platform's spoken-dialog servlet, answered by
// a reply text and the URL of its sound. Codes: 10 a reply (the text argument is the
// sound URL, replyText() the reply), 0 not recognised, -1 cancelled, 1 preparation
// failed, 5 an HTTP status other than 200, 6 the exchange failed. Made at start-up and
// never started in this application.

#include "speech/SessionBase.h"

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class FastDialogSession;

class FastDialogSessionListener {
public:
    virtual ~FastDialogSessionListener() = default;
    virtual void fastDialogSession_completedWithCode_text_audioData(FastDialogSession& session, int code,
        const std::optional<std::string>& text, const platform::Data& audioData) = 0;
};

class FastDialogSession : public SessionBase {
public:
    static constexpr const char* kServletPath = "/quendaServer/servlet/quendaServer";

    static std::shared_ptr<FastDialogSession> create() { return std::make_shared<FastDialogSession>(); }

    void startSession_format_delegate(const platform::Data& audio, int format, std::weak_ptr<FastDialogSessionListener> delegate);
    const std::string& replyText() const { return m_replyText; }
    const char* className() const override { return "FastDialogSession"; }

protected:
    bool needsLocalService() const override;
    void sessionPreparedSuccessfully() override;
    void sessionPreparedWithError(const std::string& error) override;

private:
    void completedGettingResult(const std::optional<std::string>& error);
    void report(int code, const std::optional<std::string>& text);

    platform::Data m_audioData;
    std::string m_replyText;
    int m_format { 0 };
    std::weak_ptr<FastDialogSessionListener> m_delegate;
};
