#pragma once

// SHRInstapaper: adds a link to the user's reading list, logging in with a user name and
// password. The share goes out at once, without a share form.

#include "sharing/SHRPasswordSharer.h"

class SHRInstapaper : public SHRPasswordSharer {
public:
    std::string sharerId() const override { return "SHRInstapaper"; }
    std::string sharerTitle() const override { return shrLocalizedFormat("Instapaper"); }
    bool canShareURL() const override { return true; }
    bool canAutoShare() const override { return false; }
    std::vector<std::string> missingSettings() const override;
    std::optional<std::string> authorizationFormCaption() const override;
    std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int) const override { return std::nullopt; }

    void authorizationFormValidate(SHRFormController& form) override;
    void authFinished(SHRRequest& request);
    bool send() override;
    void sendFinished(SHRRequest& request);
};
