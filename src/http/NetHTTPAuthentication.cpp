/*
 * Reads the challenges in WWW-Authenticate or Proxy-Authenticate fields, picks one scheme from a
 * 401 or 407 response, and turns a user name and password into the answer for a request message.
 * fromResponse looks for a usable Digest challenge first, then NTLM, then Basic. applyCredentials
 * signs from the stored challenge, and updateFromResponse replaces that challenge or invalidates
 * it when the server asks again. The challenge, the nonce count, the validity flag and whether
 * credentials were applied are shared by these calls, and each member defined here that touches
 * them holds m_mutex.
 */
#include "http/NetHTTPAuthentication.h"

#include "http/NetHTTPRequest.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Text.h"
#include "platform/security/Digest.h"

#include <cctype>

using namespace platform;

namespace {

// Printable ASCII other than space, comma, '=' or quote, so a scheme or parameter name stops right
// before the '=' that marks a parameter.
bool isTokenCharacter(char c)
{
    return c > ' ' && c < 127 && c != ',' && c != '=' && c != '"';
}

// These are only the value characters; the '=' padding that may end a token68 value is skipped
// separately in afterToken68.
bool isToken68Character(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~+/").find(c) != std::string_view::npos;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::size_t skipBlanks(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    return pos;
}

// The content of the quoted string at `pos`, its escapes undone; `pos` ends after the
// closing quote (or at the end of a string the server never closed).
std::string readQuotedString(std::string_view text, std::size_t& pos)
{
    std::string value;
    ++pos;
    while (pos < text.size() && text[pos] != '"') {
        // A backslash takes the next character as it is, so the quoted text a\"b yields a"b. A
        // backslash that is the last character is kept.
        if (text[pos] == '\\' && pos + 1 < text.size())
            ++pos;
        value += text[pos++];
    }
    if (pos < text.size())
        ++pos;
    return value;
}

std::string readParameterValue(std::string_view text, std::size_t& pos)
{
    if (pos < text.size() && text[pos] == '"')
        return readQuotedString(text, pos);
    std::size_t start = pos;
    while (pos < text.size() && text[pos] != ',' && !isBlank(text[pos]))
        ++pos;
    return std::string(text.substr(start, pos - start));
}

// Where reading goes on after a scheme name that ends at `pos`: past a token68 value (as
// NTLM and Negotiate answers carry), which belongs to the scheme, or at `pos` itself
// when a "name=value" parameter follows instead.
std::size_t afterToken68(std::string_view text, std::size_t pos)
{
    std::size_t look = skipBlanks(text, pos);
    std::size_t valueStart = look;
    while (look < text.size() && isToken68Character(text[look]))
        ++look;
    std::size_t valueEnd = look;
    while (look < text.size() && text[look] == '=')
        ++look;
    look = skipBlanks(text, look);
    // For NTLM TlRM== the value and its padding run to the end, so reading resumes after them. For
    // Digest realm=x the run realm= is followed by x, which is neither a comma nor the end, so
    // `pos` is returned and realm becomes a parameter.
    if (valueEnd > valueStart && (look >= text.size() || text[look] == ','))
        return look;
    return pos;
}

// Parses "Scheme a=b, c="d", Other e=f" into challenges: a token followed by "=" is a
// parameter of the challenge before it, any other token starts a challenge.
void parseChallengeField(std::string_view text, std::vector<NetHTTPAuthentication::Challenge>& out)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ',' || isBlank(text[pos])))
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t start = pos;
        while (pos < text.size() && isTokenCharacter(text[pos]))
            ++pos;
        if (pos == start) {
            ++pos; // An unexpected character: step over it.
            continue;
        }
        std::string token(text.substr(start, pos - start));
        std::size_t afterToken = pos;
        pos = skipBlanks(text, pos);
        // A name=value pair attaches only when a challenge already exists. `out` is shared across
        // header fields, so a parameter that opens a later field joins the last challenge of the
        // previous field.
        if (pos < text.size() && text[pos] == '=' && !out.empty()) {
            pos = skipBlanks(text, pos + 1);
            out.back().parameters[text::toLowerASCII(token)] = readParameterValue(text, pos);
            continue;
        }
        out.push_back({ token, {} });
        pos = afterToken68(text, afterToken);
    }
}

// Wraps the value in quotes and puts a backslash before each quote or backslash, which
// readQuotedString undoes.
std::string quoted(std::string_view value)
{
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

bool isSupportedDigest(const NetHTTPAuthentication::Challenge& challenge)
{
    // The scheme is compared without case, and a nonce must be present because the response hash
    // needs one.
    if (text::toLowerASCII(challenge.scheme) != "digest" || !challenge.parameters.contains("nonce"))
        return false;
    // A missing algorithm parameter counts as MD5; any algorithm other than md5 or md5-sess is
    // refused.
    auto algorithm = challenge.parameters.find("algorithm");
    if (algorithm != challenge.parameters.end()) {
        std::string name = text::toLowerASCII(algorithm->second);
        if (name != "md5" && name != "md5-sess")
            return false;
    }
    auto qop = challenge.parameters.find("qop");
    if (qop != challenge.parameters.end()) {
        bool auth = false;
        // qop is a comma-separated list. auth-int,auth passes because one option is auth, while a
        // lone auth-int does not.
        for (auto& option : text::components(qop->second, ","))
            auth |= text::toLowerASCII(text::trimWhitespace(option)) == "auth";
        return auth;
    }
    return true;
}

}

std::vector<NetHTTPAuthentication::Challenge> NetHTTPAuthentication::parseChallenges(const net::HTTPHeaders& headers, bool proxy)
{
    std::vector<Challenge> challenges;
    for (const auto& field : headers.all(proxy ? "Proxy-Authenticate" : "WWW-Authenticate"))
        parseChallengeField(field, challenges);
    return challenges;
}

std::shared_ptr<NetHTTPAuthentication> NetHTTPAuthentication::fromResponse(int statusCode, const net::HTTPHeaders& headers)
{
    if (statusCode != 401 && statusCode != 407)
        return nullptr;
    bool proxy = statusCode == 407;
    auto challenges = parseChallenges(headers, proxy);
    // The three passes fix the preference whatever order the server lists schemes in; within one
    // scheme the first qualifying challenge wins.
    for (auto& challenge : challenges) {
        if (isSupportedDigest(challenge)) {
            // The scheme is replaced with the canonical spelling, so later checks can compare
            // m_scheme directly with the NetAuthenticationScheme constants.
            challenge.scheme = NetAuthenticationScheme::Digest;
            return std::shared_ptr<NetHTTPAuthentication>(new NetHTTPAuthentication(challenge, proxy));
        }
    }
    for (auto& challenge : challenges) {
        if (text::toLowerASCII(challenge.scheme) == "ntlm") {
            challenge.scheme = NetAuthenticationScheme::NTLM;
            challenge.parameters.clear();
            return std::shared_ptr<NetHTTPAuthentication>(new NetHTTPAuthentication(challenge, proxy));
        }
    }
    for (auto& challenge : challenges) {
        if (text::toLowerASCII(challenge.scheme) == "basic") {
            challenge.scheme = NetAuthenticationScheme::Basic;
            return std::shared_ptr<NetHTTPAuthentication>(new NetHTTPAuthentication(challenge, proxy));
        }
    }
    return nullptr;
}

NetHTTPAuthentication::NetHTTPAuthentication(Challenge challenge, bool proxy)
    : m_scheme(challenge.scheme),
      m_challenge(std::move(challenge)),
      m_proxy(proxy)
{
}

std::string NetHTTPAuthentication::realm() const
{
    std::lock_guard lock(m_mutex);
    auto found = m_challenge.parameters.find("realm");
    return found == m_challenge.parameters.end() ? std::string() : found->second;
}

bool NetHTTPAuthentication::isValid(long* errorCode) const
{
    std::lock_guard lock(m_mutex);
    if (!m_valid && errorCode)
        *errorCode = m_error;
    return m_valid;
}

void NetHTTPAuthentication::updateFromResponse(int statusCode, const net::HTTPHeaders& headers)
{
    std::lock_guard lock(m_mutex);
    if (!m_valid)
        return;
    std::optional<Challenge> renewed;
    // The header is chosen from this status code, not from m_proxy. If several challenges share
    // the scheme, the last one wins.
    for (const auto& challenge : parseChallenges(headers, statusCode == 407)) {
        if (text::toLowerASCII(challenge.scheme) == text::toLowerASCII(m_scheme))
            renewed = challenge;
    }
    if (!renewed) {
        m_valid = false;
        m_error = kUnsupportedSchemeError;
        return;
    }
    // NTLM stays valid here; the request counts its retries to decide whether the credentials were
    // rejected.
    if (m_scheme == NetAuthenticationScheme::NTLM)
        return;
    renewed->scheme = m_scheme;
    // operator[] adds an empty stale entry when none exists, and an empty value compares as not
    // stale.
    bool stale = text::toLowerASCII(renewed->parameters["stale"]) == "true";
    // Until credentials have gone out, a new challenge simply replaces the old one. After that,
    // only a Digest challenge with stale=true does.
    if (m_credentialsApplied && !(m_scheme == NetAuthenticationScheme::Digest && stale)) {
        // The server saw the credentials and asks again: they were turned down.
        m_valid = false;
        m_error = kBadPasswordError;
        return;
    }
    m_challenge = std::move(*renewed);
    // A new nonce restarts the count, so the next Digest answer sends nc=00000001.
    m_nonceCount = 0;
}

std::string NetHTTPAuthentication::digestResponse(const std::string& ha1Input, const std::string& method, const std::string& uri,
    const std::string& nonce, const std::optional<std::string>& qop, const std::string& nonceCount, const std::string& clientNonce,
    bool sessionAlgorithm)
{
    // HA1 hashes user:realm:password, and md5-sess hashes it again with both nonces. HA2 hashes
    // method:uri. With qop the final hash also covers nc, cnonce and qop.
    std::string ha1 = md5Hex(ha1Input);
    if (sessionAlgorithm)
        ha1 = md5Hex(ha1 + ":" + nonce + ":" + clientNonce);
    std::string ha2 = md5Hex(method + ":" + uri);
    if (qop)
        return md5Hex(ha1 + ":" + nonce + ":" + nonceCount + ":" + clientNonce + ":" + *qop + ":" + ha2);
    return md5Hex(ha1 + ":" + nonce + ":" + ha2);
}

Result<void> NetHTTPAuthentication::applyCredentials(net::HTTPMessage& message, const NetCredentials& credentials)
{
    std::lock_guard lock(m_mutex);
    const char* field = m_proxy ? "Proxy-Authorization" : "Authorization";
    std::string value;
    if (m_scheme == NetAuthenticationScheme::Basic) {
        std::string pair = credentials.username + ":" + credentials.password;
        value = "Basic " + NetHTTPRequest::base64forData(Data(pair.begin(), pair.end()));
    } else if (m_scheme == NetAuthenticationScheme::Digest) {
        auto parameter = [&](const char* name) {
            auto found = m_challenge.parameters.find(name);
            return found == m_challenge.parameters.end() ? std::string() : found->second;
        };
        std::string realm = parameter("realm");
        std::string nonce = parameter("nonce");
        std::string opaque = parameter("opaque");
        std::string algorithm = parameter("algorithm");
        bool session = text::toLowerASCII(algorithm) == "md5-sess";
        std::optional<std::string> qop;
        // When the challenge has any qop, it is answered as auth whatever else the challenge
        // listed.
        if (m_challenge.parameters.contains("qop"))
            qop = "auth";
        // The count is incremented before use and written as eight hex digits, so the first answer
        // to a challenge sends 00000001 and the second 00000002.
        std::string nonceCount = format("%08x", ++m_nonceCount);
        auto randomBytes = secureRandomBytes(8);
        // Eight secure random bytes give 16 hex digits. If that fails, two random32 values
        // formatted as %08x give the same length.
        std::string clientNonce = randomBytes.ok() ? hexString(randomBytes.value()) : format("%08x%08x", random32(), random32());
        // The same path-and-query string is both hashed and sent as uri, so the two always agree.
        std::string uri = message.url().pathAndQuery();
        std::string response = digestResponse(credentials.username + ":" + realm + ":" + credentials.password, message.method(), uri, nonce,
            qop, nonceCount, clientNonce, session);
        value = "Digest username=" + quoted(credentials.username) + ", realm=" + quoted(realm) + ", nonce=" + quoted(nonce)
            + ", uri=" + quoted(uri) + ", response=" + quoted(response);
        if (!algorithm.empty())
            value += ", algorithm=" + algorithm;
        if (!opaque.empty())
            value += ", opaque=" + quoted(opaque);
        if (qop)
            value += ", qop=" + *qop + ", nc=" + nonceCount + ", cnonce=" + quoted(clientNonce);
    } else if (m_scheme == NetAuthenticationScheme::NTLM) {
        // NTLM sets no field here: the credentials travel on the message for the connection's
        // handshake, with an empty domain when none is given.
        net::NTLMCredentials ntlm { credentials.username, credentials.password, credentials.domain.value_or("") };
        if (m_proxy)
            message.setProxyNTLMCredentials(std::move(ntlm));
        else
            message.setServerNTLMCredentials(std::move(ntlm));
        m_credentialsApplied = true;
        return Ok {};
    } else {
        return Error::withDescription("The authentication scheme is not supported");
    }
    // If the field cannot be set, the error is returned and the credentials do not count as
    // applied.
    auto set = message.setHeaderField(field, value);
    if (!set.ok())
        return set;
    m_credentialsApplied = true;
    return Ok {};
}
