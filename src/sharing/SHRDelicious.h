#pragma once

// SHRDelicious: saves a link as a bookmark with the bookmark service. Its tokens come from
// the service's separate login host, signed with PLAINTEXT (over https); the bookmark call
// itself is signed with HMAC-SHA1. An expired access token is refreshed once per share
// without asking the user, and the bookmark is sent again.

#include "sharing/SHROAuthSharer.h"

class SHRDelicious : public SHROAuthSharer {
public:
    SHRDelicious();

    std::string sharerId() const override { return "SHRDelicious"; }
    std::string sharerTitle() const override { return "Delicious"; }
    bool canShareURL() const override { return true; }
    std::vector<std::string> missingSettings() const override;

    void tokenRequestModifyRequest(OCMutableURLRequest& request) override;
    void tokenAccessModifyRequest(OCMutableURLRequest& request) override;
    std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int type) const override;
    bool send() override;
    void sendTicket_didFinishWithData(OCServiceTicket& ticket, const platform::Data& data);
    void sendTicket_didFailWithError(OCServiceTicket& ticket, const std::optional<platform::Error>& error);
};
