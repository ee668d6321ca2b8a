#pragma once

// TTSSession: asks the speech platform to turn a text into a sound file and reports the
// sound file's URL to its listener. Statuses: 0 done (the URL, or "Done." after a
// download), -1 cancelled ("_cancel"), 1 the platform session could not be prepared,
// 2 the conversion failed, 3 and 4 the download failed. The listener hears exactly one
// report per conversion, on the main thread, after inProgress has been cleared.

#include "speech/SessionBase.h"

#include "platform/foundation/Value.h"

#include <memory>
#include <string>

class TTSSession;

class TTSSessionListener {
public:
    virtual ~TTSSessionListener() = default;
    virtual void ttsSession_conversionCompletedWithStatus_andText(TTSSession& session, int status, const std::string& text) = 0;
};

class TTSSession : public SessionBase {
public:
    static std::shared_ptr<TTSSession> create() { return std::make_shared<TTSSession>(); }

    void startConvertingText_format_delegate(const std::string& text, int format, std::weak_ptr<TTSSessionListener> delegate);
    void startDownloadingSoundFile(const std::string& url);
    void cancelTTS() { cancel(); }

    const std::string& text() const { return m_text; }
    int format() const { return m_format; }
    const platform::Data& audioData() const { return m_audioData; }

    const char* className() const override { return "TTSSession"; }

protected:
    void sessionPreparedSuccessfully() override;
    void sessionPreparedWithError(const std::string& error) override;

private:
    void gotSoundFileURL(const std::optional<std::string>& error);
    void downloadedSoundFile(const std::optional<std::string>& error);
    void report(int status, const std::string& text);

    std::weak_ptr<TTSSessionListener> m_delegate;
    std::string m_text;
    platform::Data m_audioData;
    int m_format { 0 };
    // The connection id was renewed for this text already.
    bool m_renewedConnectionId { false };
};
