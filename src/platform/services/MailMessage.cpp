/*
 * Turns a MailMessage into RFC 5322 text. rfc5322Text checks the sender and message ID, builds
 * each address list and cleans the subject, then writes the headers. The helpers encode header
 * text as RFC 2047 words, quote or encode file-name parameters, fall back to a generic MIME type,
 * encode the body as quoted-printable and encode attachments as base64 lines. Without attachments
 * the body part follows the headers directly. With them, the body and each attachment become parts
 * of a multipart/mixed body, split by one boundary made for that message.
 */
#include "platform/services/MailMessage.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/UUID.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace platform {

namespace {

bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

bool hasLineBreakOrNul(std::string_view text)
{
    // The explicit length 3 keeps the NUL in the set; a plain literal would end at it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// RFC 2047 encoded words, each at most 75 characters, cut between code points.
std::string encodedWords(std::string_view text)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // 45 bytes encode to 60 base64 characters. With the 12 characters of "=?UTF-8?B?" and
        // "?=", each word is 72 characters, inside the 75 limit.
        std::size_t end = std::min(text.size(), i + 45);
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so the cut moves back until it
        // falls on the first byte of a code point. A two-byte character that straddles byte 45
        // goes wholly into the next word.
        while (end < text.size() && end > i && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        // Words after the first go on folded continuation lines, a CRLF followed by a space.
        if (!out.empty())
            out += "\r\n ";
        std::string_view chunk = text.substr(i, end - i);
        out += "=?UTF-8?B?" + base64Encode(Data(chunk.begin(), chunk.end())) + "?=";
        i = end;
    }
    return out;
}

std::string headerText(std::string_view text)
{
    // Pure ASCII text goes out unencoded, so callers keep line breaks out themselves, as
    // rfc5322Text does for the sender and the subject.
    return isASCII(text) ? std::string(text) : encodedWords(text);
}

// An address list; a display name that is not ASCII is encoded, the address itself kept.
Result<std::string> addressList(const std::vector<std::string>& addresses)
{
    std::string out;
    for (const std::string& address : addresses) {
        // One address with CR, LF or NUL fails the whole list, so no message is written at all.
        if (hasLineBreakOrNul(address))
            return Error::withDescription("A recipient holds a line break");
        const std::string& trimmed = address;
        // Empty and all-blank entries are skipped rather than leaving an empty slot between
        // commas.
        if (trimmed.find_first_not_of(" \t") == std::string::npos)
            continue;
        std::string formatted = trimmed;
        // Only a non-ASCII entry with '<' after its first character is rewritten. The text before
        // the last '<', minus trailing spaces, is encoded and the angle-bracketed address is kept,
        // so "Zoë <z@x>" becomes an encoded word, a space and "<z@x>". A non-ASCII entry without
        // '<' is kept as it stands.
        if (!isASCII(trimmed)) {
            auto open = trimmed.rfind('<');
            if (open != std::string::npos && open > 0)
                formatted = encodedWords(trimmed.substr(0, trimmed.find_last_not_of(' ', open - 1) + 1)) + " " + trimmed.substr(open);
        }
        if (!out.empty())
            out += ",\r\n ";
        out += formatted;
    }
    return out;
}

bool isToken(std::string_view text)
{
    // An empty type or subtype is not a token, so "text/" or "/plain" is rejected.
    if (text.empty())
        return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$&-^_.+").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

std::string safeMimeType(std::string_view type)
{
    auto slash = type.find('/');
    // Only the first slash splits. A second slash lands in the subtype and fails the token test,
    // as does a parameter such as "; charset=x", because ';', ' ' and '=' are not token
    // characters.
    if (slash == std::string_view::npos || !isToken(type.substr(0, slash)) || !isToken(type.substr(slash + 1)))
        return "application/octet-stream";
    return std::string(type);
}

// The parameter for a file name: quoted when ASCII, RFC 2231 encoded otherwise.
std::string fileNameParameter(const char* name, std::string_view fileName)
{
    std::string clean;
    for (char c : fileName) {
        // CR, LF and NUL are dropped rather than replaced.
        if (c != '\r' && c != '\n' && c != '\0')
            clean += c;
    }
    // A name that was empty, or that held only those characters, becomes "attachment".
    if (clean.empty())
        clean = "attachment";
    if (isASCII(clean)) {
        std::string quoted;
        for (char c : clean) {
            // Inside the quoted string, a quote or a backslash gets a backslash before it, so the
            // name a"b gives name="a\"b".
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        return std::string(name) + "=\"" + quoted + "\"";
    }
    // The extended parameter form: only letters, digits and "!#$&+-._~" stay as they are
    // (the legal characters with a meaning in a header parameter are escaped too).
    std::string encoded = std::string(name) + "*=UTF-8''" + escapeLegacy(clean, "'()*,/:;=?@");
    return encoded;
}

std::string base64Lines(const Data& data)
{
    std::string encoded = base64Encode(data);
    std::string out;
    // Base64 is cut into lines of 76 characters, each ending in CRLF, and the last line may be
    // shorter. Empty data gives no lines.
    for (std::size_t i = 0; i < encoded.size(); i += 76) {
        out += encoded.substr(i, 76);
        out += "\r\n";
    }
    return out;
}

// Quoted-printable (RFC 2045) with CRLF line ends and soft breaks before 76 characters.
std::string quotedPrintable(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    std::size_t lineLength = 0;
    auto emit = [&](const std::string& piece) {
        // A piece that would push the line past 75 characters gets a soft break ("=" plus CRLF)
        // first, so no line exceeds 76 characters with its "=". An encoded triplet is never split
        // across lines.
        if (lineLength + piece.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A CR directly followed by LF is skipped so the pair yields one CRLF. A lone CR or a lone
        // LF also becomes CRLF.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n' || c == '\r') {
            out += "\r\n";
            lineLength = 0;
            continue;
        }
        bool atLineEnd = i + 1 == text.size() || text[i + 1] == '\n' || text[i + 1] == '\r';
        // Printable ASCII other than '=' is literal. Space and tab are literal only inside a line,
        // so a space just before a line end becomes =20. Every other byte is written in hex, so
        // the 0xC3 byte of a UTF-8 "é" becomes =C3, and '=' itself becomes =3D.
        bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd);
        if (literal)
            emit(std::string(1, static_cast<char>(c)));
        else
            emit(std::string { '=', hex[c >> 4], hex[c & 15] });
    }
    return out;
}

std::string rfc5322Date(double seconds)
{
    static const char* days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char* months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // The fraction is dropped and gmtime_r gives UTC. The names come from the fixed tables, not
    // from the locale, so 0 gives "Thu, 01 Jan 1970 00:00:00 +0000".
    std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm {};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday, months[tm.tm_mon],
        tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

}

Result<std::string> MailMessage::rfc5322Text(const std::string& messageID, double date) const
{
    // The sender and the message ID are checked before anything is built. A CR, LF or NUL in
    // either refuses the whole message.
    if (hasLineBreakOrNul(from) || hasLineBreakOrNul(messageID))
        return Error::withDescription("The sender holds a line break");
    std::string to = TRY(addressList(toRecipients));
    std::string cc = TRY(addressList(ccRecipients));
    std::string bcc = TRY(addressList(bccRecipients));
    std::string cleanSubject = subject;
    // Line breaks and NULs in the subject become spaces instead of failing the message.
    std::replace_if(
        cleanSubject.begin(), cleanSubject.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');

    std::string out;
    out += "From: " + headerText(from) + "\r\n";
    // An empty address list leaves its header out. A Bcc list that is present is written into the
    // text like the others.
    if (!to.empty())
        out += "To: " + to + "\r\n";
    if (!cc.empty())
        out += "Cc: " + cc + "\r\n";
    if (!bcc.empty())
        out += "Bcc: " + bcc + "\r\n";
    out += "Subject: " + headerText(cleanSubject) + "\r\n";
    out += "Date: " + rfc5322Date(date) + "\r\n";
    out += "Message-ID: <" + messageID + ">\r\n";
    out += "MIME-Version: 1.0\r\n";

    // The body part is always quoted-printable UTF-8, text/html or text/plain by the flag. It is
    // the whole body when there are no attachments, and the first part when there are.
    std::string bodyPart = std::string("Content-Type: ") + (bodyIsHTML ? "text/html" : "text/plain") + "; charset=UTF-8\r\n"
        + "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + quotedPrintable(body) + "\r\n";
    if (attachments.empty()) {
        out += bodyPart;
        return out;
    }
    // Quoted-printable and base64 never produce "=_", so the boundary cannot occur inside.
    std::string boundary = "=_tellora_" + makeUUIDString();
    out += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n\r\n";
    out += "This is a message in MIME format.\r\n";
    out += "--" + boundary + "\r\n" + bodyPart;
    for (const MailAttachment& attachment : attachments) {
        out += "--" + boundary + "\r\n";
        // Parameters go on lines of their own so that long names keep lines short.
        out += "Content-Type: " + safeMimeType(attachment.mimeType) + ";\r\n " + fileNameParameter("name", attachment.fileName) + "\r\n";
        out += "Content-Disposition: attachment;\r\n " + fileNameParameter("filename", attachment.fileName) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += base64Lines(attachment.data);
    }
    // The closing delimiter ends with "--", which closes the multipart body.
    out += "--" + boundary + "--\r\n";
    return out;
}

}
