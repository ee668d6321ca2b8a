#pragma once

// ASRSession: recorded Speex audio uploaded to the platform's recognition servlet, then
// the recognised text fetched from the message page. Statuses: 0 recognised, -1
// cancelled, 1 preparation failed, 4 an exchange failed, 5 a bad status or reply. The
// push-to-talk screen starts one with each recording outside hands-free dialog.

#include "speech/SessionBase.h"

#include "platform/foundation/Value.h"

#include <memory>
#include <string>

class ASRSession;

class ASRSessionListener {
public:
    virtual ~ASRSessionListener() = default;
    virtual void asrSession_recognitionCompletedWithStatus_andText(ASRSession& session, int status, const std::string& text) = 0;
};

class ASRSession : public SessionBase {
public:
    // The status 5 text of a result that holds no recognised words.
    static constexpr const char* kInvalidReply = "Invalid ASR reply";

    static std::shared_ptr<ASRSession> create() { return std::make_shared<ASRSession>(); }

    void recognizeAudioData_delegate(const platform::Data& audio, std::weak_ptr<ASRSessionListener> listener);
    const char* className() const override { return "ASRSession"; }

    // The text between the first "__" and the first "::" after it, or nothing.
    static std::optional<std::string> recognisedText(const std::string& reply);
    // How long the upload waits for its answer: the platform recognises the recording
    // while the upload waits, which on a loaded machine takes a few times the recording's
    // length, on top of the usual time-out.
    static constexpr double kRecognitionSecondsPerSecond = 3;
    static double uploadTimeout(const platform::Data& audio);

protected:
    bool needsLocalService() const override;
    void sessionPreparedSuccessfully() override;
    void sessionPreparedWithError(const std::string& error) override;

private:
    void uploadingSoundFileCompleted(const std::optional<std::string>& error);
    void gotASRResult(const std::optional<std::string>& error);
    void report(int status, const std::string& text);

    platform::Data m_audioData;
    std::weak_ptr<ASRSessionListener> m_asrTarget;
};
