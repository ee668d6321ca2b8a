#pragma once

// The local sharers: copy to the pasteboard, mail through the mail composer, open in the
// system browser, save to the photo album and text message through the message composer.
// None needs a login or the network; each auto-shares, so no share form is shown, and
// each is quiet, so the default activity display and alerts stay silent.

#include "platform/services/MailComposeViewController.h"
#include "platform/services/MessageComposeViewController.h"
#include "sharing/SHRSharer.h"

// Adds the local sharers to the sharer registry.
void registerLocalSharers();

class SHRLocalSharer : public SHRSharer {
public:
    bool shareRequiresInternetConnection() const override { return false; }
    bool requiresAuthentication() const override { return false; }
    bool shouldAutoShare() const override { return true; }
};

class SHRCopy : public SHRLocalSharer {
public:
    std::string sharerId() const override { return "SHRCopy"; }
    std::string sharerTitle() const override;
    bool canShareURL() const override { return true; }
    bool canShareImage() const override { return true; }
    bool send() override;
};

class SHRSafari : public SHRLocalSharer {
public:
    std::string sharerId() const override { return "SHRSafari"; }
    std::string sharerTitle() const override;
    bool canShareURL() const override { return true; }
    bool send() override;
};

class SHRPhotoAlbum : public SHRLocalSharer {
public:
    std::string sharerId() const override { return "SHRPhotoAlbum"; }
    std::string sharerTitle() const override;
    bool canShareImage() const override { return true; }
    bool send() override;
};

class SHRMail : public SHRLocalSharer, public platform::MailComposeDelegate {
public:
    std::string sharerId() const override { return "SHRMail"; }
    std::string sharerTitle() const override;
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canShareFile() const override { return true; }
    bool canShare() const override { return platform::MailComposeViewController::canSendMail(); }
    bool send() override;
    bool sendMail();
    void mailComposeController_didFinishWithResult_error(platform::MailComposeViewController& composer, platform::MailComposeResult result,
        const std::optional<platform::Error>& error) override;
};

class SHRTextMessage : public SHRLocalSharer, public platform::MessageComposeDelegate {
public:
    std::string sharerId() const override { return "SHRTextMessage"; }
    std::string sharerTitle() const override { return "SMS"; }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShare() const override { return platform::MessageComposeViewController::canSendText(); }
    bool send() override;
    bool sendText();
    void messageComposeViewController_didFinishWithResult(
        platform::MessageComposeViewController& composer, platform::MessageComposeResult result) override;
};

// The mail body of an item: its text as HTML paragraphs (escaped), its address, the
// attachment line and the signature.
std::string shrMailBodyForItem(const SHRItem& item);
