#pragma once

// SHRReadItLater: saves a link, with its title and tags, to the user's read-later list.
// Every request carries the application's key from the settings. It may share
// automatically once the user has chosen so.

#include "sharing/SHRPasswordSharer.h"

class SHRReadItLater : public SHRPasswordSharer {
public:
    std::string sharerId() const override { return "SHRReadItLater"; }
    std::string sharerTitle() const override { return shrLocalizedFormat("Read It Later"); }
    bool canShareURL() const override { return true; }
    std::vector<std::string> missingSettings() const override;
    std::optional<std::string> authorizationFormCaption() const override;
    std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int type) const override;

    void authorizationFormValidate(SHRFormController& form) override;
    void authFinished(SHRRequest& request);
    bool send() override;
    void sendFinished(SHRRequest& request);

    // The send body's list parts: "&new=..." and, with tags, "&update_tags=...", each a
    // JSON object encoded as a form value.
    static std::string listParts(const std::string& link, const std::string& title, const std::optional<std::string>& tags);
};
