#pragma once

// SHRTwitter: posts a status to the micro-blog for a link, a text or an image. The user
// authorises the application once in the OAuth web view; the access token stays in the
// keychain. A link is shortened first (offline, or when the shortener fails, the long
// link is used); the user then edits the status in SHRTwitterForm. An image goes to the
// image host with OAuth Echo (the host checks the user's credentials with the micro-blog
// through the header it is given) and the status follows with the image's link.

#include "sharing/SHR.h"
#include "sharing/SHROAuthSharer.h"

#include <string>

namespace platform {
class Image;
}
class SHRRequest;
class SHRTwitterForm;

class SHRTwitter : public SHROAuthSharer {
public:
    static constexpr std::size_t kImageSizeLimit = 700000;

    SHRTwitter();

    std::string sharerId() const override { return "SHRTwitter"; }
    std::string sharerTitle() const override { return shrLocalizedFormat("Twitter"); }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool shouldAutoShare() const override { return false; }
    std::vector<std::string> missingSettings() const override;

    void tokenRequestModifyRequest(OCMutableURLRequest& request) override;
    void tokenAccessModifyRequest(OCMutableURLRequest& request) override;
    void tokenAccessTicket_didFinishWithData(OCServiceTicket& ticket, const platform::Data& data) override;

    // The user-name log-in (with xAuth): the fields, their caption, and the check that
    // trades them for an access token.
    std::vector<SHRFormFieldSettings> authorizationFormFields() const override;
    std::optional<std::string> authorizationFormCaption() const override;
    void promptAuthorization() override;
    void authorizationFormValidate(SHRFormController& form) override;
    void show() override;
    void shortenURL();
    void shortenURLFinished(SHRRequest& request);
    void showTwitterForm();
    void sendForm(SHRTwitterForm& form);
    bool validate() const;
    bool send() override;
    // Follows the application's account for the user, once: the item's "followMe" is
    // cleared first, and the answer is not read.
    void followMe();
    void sendStatus();
    void sendStatusTicket_didFinishWithData(OCServiceTicket& ticket, const platform::Data& data);
    void sendStatusTicket_didFailWithError(OCServiceTicket& ticket, const std::optional<platform::Error>& error);
    void sendImage();
    // The image as the user's profile picture (the item's custom value "profile_update").
    void sendProfileImage();
    void sendImageTicket_didFinishWithData(OCServiceTicket& ticket, const platform::Data& data);
    void sendImageTicket_didFailWithError(OCServiceTicket& ticket, const std::optional<platform::Error>& error);

    // The item's status text (its custom value "status").
    std::optional<std::string> status() const;
    void setStatus(std::optional<std::string> status);

    // The JPEG of an image at 0.9, encoded again at 0.1 less while it is over the limit,
    // down to 0.1.
    static platform::Data jpegForUpload(const platform::Image& image);
    // The value of the answer's "error" member, or "Unknown Error".
    static std::string errorMessageOfAnswer(const std::string& answer);
    // The text between "<url>" and "</url>" (any case), or nothing.
    static std::optional<std::string> imageLinkOfAnswer(const std::string& answer);

    // Log in with a user name and password instead of the web page.
    bool xAuth { false };
};
