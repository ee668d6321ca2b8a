#pragma once

// SHRPinboard: saves a link as a bookmark with the bookmark board, logging in with a user
// name and password. The credentials travel in a Basic authorisation header, never inside
// the request's URL.

#include "sharing/SHRPasswordSharer.h"

class SHRPinboard : public SHRPasswordSharer {
public:
    std::string sharerId() const override { return "SHRPinboard"; }
    std::string sharerTitle() const override { return shrLocalizedFormat("Pinboard"); }
    bool canShareURL() const override { return true; }
    bool canAutoShare() const override { return false; }
    std::vector<std::string> missingSettings() const override;
    std::optional<std::string> authorizationFormCaption() const override;
    std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int type) const override;

    void authorizationFormValidate(SHRFormController& form) override;
    void authFinished(SHRRequest& request);
    // Whether the service took the credentials; a refusal asks for a new login.
    bool handleResponse(SHRRequest& request);
    bool send() override;
    void sendFinished(SHRRequest& request);

    static platform::net::HTTPHeaders basicAuthorization(const std::string& user, const std::string& password);
};
