#pragma once

// FastDialogSession: recorded audio uploaded to the platform's spoken-dialog servlet,
// then the result fetched from the message page: a reply text and the URL of its sound,
// which the session can download. Codes: 10 a reply (the text argument is the sound URL,
// replyText() the reply), 0 not recognised, or the sound downloaded (with the reply text
// and the bytes), -1 cancelled, 1 preparation failed, 2 the upload got a status other
// than 200, 3 the upload failed, 5 the result's status was not 200, 6 getting the result
// failed, 7 the download's status was not 200, 8 the download failed.

#include "speech/SessionBase.h"

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class FastDialogSession;

class FastDialogSessionListener {
public:
    virtual ~FastDialogSessionListener() = default;
    virtual void fastDialogSession_completedWithCode_text_audioData(
        FastDialogSession& session, int code, const std::optional<std::string>& text, const platform::Data& audioData)
        = 0;
};

class FastDialogSession : public SessionBase {
public:
    static constexpr const char* kServletPath = "/quendaServer/servlet/quendaServer";

    static std::shared_ptr<FastDialogSession> create() { return std::make_shared<FastDialogSession>(); }

    void startSession_format_delegate(const platform::Data& audio, int format, std::weak_ptr<FastDialogSessionListener> delegate);
    // Fetches the reply's sound (a URL the platform named, see SpeechPlatform::acceptedSoundURL).
    void startDownloadingSoundFile(const std::string& url);
    const std::string& replyText() const { return m_replyText; }
    const char* className() const override { return "FastDialogSession"; }

protected:
    bool needsLocalService() const override;
    void sessionPreparedSuccessfully() override;
    void sessionPreparedWithError(const std::string& error) override;

private:
    void uploadingSoundFileCompleted(const std::optional<std::string>& error);
    void startGettingResult();
    void completedGettingResult(const std::optional<std::string>& error);
    void completedDownloadingSoundFile(const std::optional<std::string>& error);
    void report(int code, const std::optional<std::string>& text, const platform::Data& audio = {});
    template<typename Step>
    SessionBase::Completion step(Step member);

    platform::Data m_audioData;
    std::string m_replyText;
    int m_format { 0 };
    std::weak_ptr<FastDialogSessionListener> m_delegate;
};
