#pragma once

// SHRTumblr: posts a link, a text or a photo to the user's blog through the service's
// write interface, logging in with e-mail and password. Links and texts go as a form;
// photos as a multipart upload.

#include "sharing/SHRPasswordSharer.h"

class SHRTumblr : public SHRPasswordSharer {
public:
    std::string sharerId() const override { return "SHRTumblr"; }
    std::string sharerTitle() const override { return shrLocalizedFormat("Tumblr"); }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canAutoShare() const override { return false; }
    std::vector<std::string> missingSettings() const override;
    std::vector<SHRFormFieldSettings> authorizationFormFields() const override;
    std::optional<std::string> authorizationFormCaption() const override;
    std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int type) const override;

    void authorizationFormValidate(SHRFormController& form) override;
    void authFinished(SHRRequest& request);
    bool send() override;
    void sendFinished(SHRRequest& request);
    // The answer to a photo upload.
    void finish(SHRRequest& request);

    // The form body of a link or text post.
    std::string writeBody() const;
    // The multipart body of a photo post around the JPEG bytes.
    platform::Data photoBody(const platform::Data& jpeg, const std::string& boundary) const;
};
