/*
 * Parsing and encoding helpers that the loopback peers use to read requests. Percent-decoding and
 * form splitting feed formFields and queryFields. multipartParts walks a multipart/form-data body
 * one delimiter at a time, using a header-parameter lookup that ignores case. Thin OpenSSL
 * wrappers produce base64, HMAC-SHA1 and MD5 values, and basicCredentials decodes a Basic
 * Authorization header into a user and a password. The functions keep no state: each works only on
 * its arguments or on a RecordedRequest's headers, target and body.
 */
#include "peers/PeerForms.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <cstdio>

namespace peers {

namespace {

// Returns -1 for any character that is not a hex digit, so percentDecode can leave a malformed
// escape as literal text.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string lower(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The value of `key="..."` or `key=...` in a header's parameter list.
std::optional<std::string> headerParameter(const std::string& header, const std::string& key)
{
    std::string lowered = lower(header);
    std::size_t at = 0;
    // The search runs on a lower-cased copy, so the key must be passed in lower case. Values are
    // cut from the original header, so their case is kept.
    while ((at = lowered.find(key + "=", at)) != std::string::npos) {
        // A match counts only at the start or after a space or semicolon. Looking up "name" in
        // `form-data; filename="a"; name="f"` skips the "name=" inside "filename=" and finds the
        // later one.
        if (at == 0 || lowered[at - 1] == ' ' || lowered[at - 1] == ';') {
            std::size_t start = at + key.size() + 1;
            // A quoted value runs to the next quote, or to the end when the quote is never closed;
            // `boundary="ab cd"` gives `ab cd`.
            if (start < header.size() && header[start] == '"') {
                std::size_t end = header.find('"', start + 1);
                return header.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
            }
            // An unquoted value ends at the first semicolon or space.
            std::size_t end = header.find_first_of("; ", start);
            return header.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        // Steps past a match that was rejected, so the search cannot find it again.
        at += key.size();
    }
    return std::nullopt;
}

}

std::string percentDecode(const std::string& text, bool plusIsSpace)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must be present. "%41" decodes to 'A', while a trailing "%4" or a "%zz"
        // is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (plusIsSpace && text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string oauthEscape(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        // Passing an unsigned char to isalnum keeps bytes above 127 defined. Those bytes are
        // escaped: a space becomes "%20" and a UTF-8 'é' becomes "%C3%A9".
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Four bytes hold '%', two hex digits and the terminating NUL that snprintf writes.
            char three[4];
            std::snprintf(three, sizeof three, "%%%02X", c);
            out += three;
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> formPairs(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t at = 0;
    // Empty segments between '&' give empty pairs, but a trailing '&' adds none: "a=1&&b&" yields
    // ("a","1"), ("",""), ("b","").
    while (at < text.size()) {
        std::size_t end = text.find('&', at);
        if (end == std::string::npos)
            end = text.size();
        std::string pair = text.substr(at, end - at);
        // The text is split at the first '=', so a value may itself contain '='.
        std::size_t equals = pair.find('=');
        if (equals == std::string::npos)
            pairs.emplace_back(percentDecode(pair, true), "");
        else
            pairs.emplace_back(percentDecode(pair.substr(0, equals), true), percentDecode(pair.substr(equals + 1), true));
        at = end + 1;
    }
    return pairs;
}

std::map<std::string, std::string> formFields(const std::string& text)
{
    std::map<std::string, std::string> fields;
    // When a name repeats, the last value wins.
    for (auto& [name, value] : formPairs(text))
        fields[name] = value;
    return fields;
}

std::map<std::string, std::string> queryFields(const RecordedRequest& request)
{
    // Everything after the first '?' is taken as the query; a target without one gives an empty
    // map.
    std::size_t question = request.target.find('?');
    return question == std::string::npos ? std::map<std::string, std::string>() : formFields(request.target.substr(question + 1));
}

std::optional<std::vector<MultipartPart>> multipartParts(const RecordedRequest& request)
{
    auto type = request.header("Content-Type");
    // rfind at position 0 acts as a prefix test, made case-insensitive by lower().
    if (!type || lower(*type).rfind("multipart/form-data", 0) != 0)
        return std::nullopt;
    auto boundary = headerParameter(*type, "boundary");
    if (!boundary || boundary->empty())
        return std::nullopt;
    const std::string delimiter = "--" + *boundary;
    const std::string& body = request.body;
    std::vector<MultipartPart> parts;
    // Any preamble before the first delimiter is skipped. A body with no closing "--" after a
    // delimiter fails as a whole, as does any other failed step below.
    std::size_t at = body.find(delimiter);
    if (at == std::string::npos)
        return std::nullopt;
    for (;;) {
        at += delimiter.size();
        if (body.compare(at, 2, "--") == 0)
            return parts;
        if (body.compare(at, 2, "\r\n") != 0)
            return std::nullopt;
        at += 2;
        // The part's headers end at the first blank line.
        std::size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string::npos)
            return std::nullopt;
        MultipartPart part;
        std::size_t line = at;
        // Each header line is split at its first colon. Lines without a colon are ignored, leading
        // spaces are trimmed from the value, and a repeated name keeps its last value. After the
        // last line, lineEnd equals headEnd, so line moves past headEnd and the loop ends.
        while (line < headEnd) {
            std::size_t lineEnd = body.find("\r\n", line);
            if (lineEnd == std::string::npos || lineEnd > headEnd)
                lineEnd = headEnd;
            std::string text = body.substr(line, lineEnd - line);
            std::size_t colon = text.find(':');
            if (colon != std::string::npos) {
                std::string value = text.substr(colon + 1);
                while (!value.empty() && value.front() == ' ')
                    value.erase(value.begin());
                part.headers[lower(text.substr(0, colon))] = value;
            }
            line = lineEnd + 2;
        }
        auto disposition = part.headers.find("content-disposition");
        // A part without Content-Disposition makes the whole body fail, not just that part.
        if (disposition == part.headers.end())
            return std::nullopt;
        // A missing name becomes an empty string, while a missing filename stays nullopt, so "no
        // filename" and `filename=""` stay distinct.
        part.name = headerParameter(disposition->second, "name").value_or("");
        part.filename = headerParameter(disposition->second, "filename");
        // The CRLF before the next delimiter belongs to the delimiter. So
        // "--b\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nhi\r\n--b--" gives one part
        // named x with the body "hi".
        std::size_t next = body.find("\r\n" + delimiter, headEnd + 4);
        if (next == std::string::npos)
            return std::nullopt;
        part.body = body.substr(headEnd + 4, next - headEnd - 4);
        parts.push_back(std::move(part));
        // Leaves `at` on the next delimiter, which the loop's first step skips.
        at = next + 2;
    }
}

std::string base64(const std::string& bytes)
{
    // EVP_EncodeBlock writes 4 characters for each started 3-byte group, plus a NUL. For 5 bytes
    // that is 4*((5+2)/3) = 8, plus 1 for the NUL. The returned count leaves out the NUL, and
    // empty input gives "".
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string hmacSHA1Base64(const std::string& key, const std::string& text)
{
    unsigned char code[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // HMAC reports the digest length through `length`, which is 20 bytes for SHA-1, before the
    // result is base64-encoded.
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(), code,
        &length);
    return base64(std::string(reinterpret_cast<const char*>(code), length));
}

std::string md5Bytes(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // Returns the raw 16-byte digest; md5Hex turns it into 32 lowercase hex characters.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string md5Hex(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : md5Bytes(bytes)) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

std::optional<std::pair<std::string, std::string>> basicCredentials(const RecordedRequest& request)
{
    auto header = request.header("Authorization");
    // The "Basic " prefix must match exactly, case included.
    if (!header || header->rfind("Basic ", 0) != 0)
        return std::nullopt;
    std::string encoded = header->substr(6);
    // Decoded data is never longer than its base64 text, so the input's size is enough room.
    std::string decoded(encoded.size(), '\0');
    int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()), reinterpret_cast<const unsigned char*>(encoded.data()),
        static_cast<int>(encoded.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding's zero bytes.
    std::size_t padding = encoded.size() >= 2 && encoded.ends_with("==") ? 2 : encoded.ends_with("=") ? 1 : 0;
    // A 4-character block ending in "==" is counted as 3 decoded bytes; removing the 2 padding
    // bytes leaves the 1 real byte.
    decoded.resize(static_cast<std::size_t>(length) - padding);
    // The text is split at the first colon, so a password may contain colons but a user name
    // cannot.
    std::size_t colon = decoded.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    return std::make_pair(decoded.substr(0, colon), decoded.substr(colon + 1));
}

}
