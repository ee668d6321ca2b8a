#pragma once

// A mail as the composer collects it, and its RFC 5322 form: headers, a plain or HTML
// body in quoted-printable UTF-8 and, when there are attachments, a multipart/mixed body
// with each attachment in base64 under its MIME type and file name.
//
// Header values come from the user and from pages, so nothing in them may start a new
// header: an address holding a line break or a NUL is refused (the message is not
// written), a subject's line breaks become spaces, a MIME type that is not a plain
// "type/subtype" token is sent as "application/octet-stream", and file names are quoted
// (or encoded when they are not ASCII).

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace platform {

struct MailAttachment {
    Data data;
    std::string mimeType;
    std::string fileName;
};

struct MailMessage {
    std::string from;
    std::vector<std::string> toRecipients;
    std::vector<std::string> ccRecipients;
    std::vector<std::string> bccRecipients;
    std::string subject;
    std::string body;
    bool bodyIsHTML { false };
    std::vector<MailAttachment> attachments;

    // The message as RFC 5322 text with CRLF line ends. `messageID` and `date` (seconds
    // since 1970) are given so the text can be reproduced.
    Result<std::string> rfc5322Text(const std::string& messageID, double date) const;
};

}
