#pragma once

// SHRGoogleReader: shares a link as a note of the feed reader. It logs in with e-mail and
// password for a session (kept in memory only), asks for an edit token with it, and posts
// the note with the token. A send without a session logs in first with the stored
// credentials and then sends, reporting the start once.

#include "sharing/SHRPasswordSharer.h"

#include <map>
#include <string>

class SHRGoogleReader : public SHRPasswordSharer {
public:
    std::string sharerId() const override { return "SHRGoogleReader"; }
    std::string sharerTitle() const override { return shrLocalizedFormat("Google Reader"); }
    bool canShareURL() const override { return true; }
    bool canAutoShare() const override { return false; }
    std::vector<std::string> missingSettings() const override;
    std::vector<SHRFormFieldSettings> authorizationFormFields() const override;
    std::optional<std::string> authorizationFormCaption() const override;
    std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int type) const override;

    void authorizationFormValidate(SHRFormController& form) override;
    void getSession_password(const std::string& email, const std::string& password);
    void authFinished(SHRRequest& request);
    bool send() override;
    platform::net::HTTPHeaders signRequest() const;
    void tokenFinished(SHRRequest& request);
    void sendWithToken(const std::string& token);
    void sendFinished(SHRRequest& request);

    const std::map<std::string, std::string>& session() const { return m_session; }
    bool sendAfterLogin() const { return m_sendAfterLogin; }

private:
    std::map<std::string, std::string> m_session;
    bool m_sendAfterLogin { false };
};
