#include "http/NetHTTPAuthentication.h"

#include "http/NetHTTPRequest.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Text.h"
#include "platform/security/Digest.h"

#include <cctype>

using namespace platform;

namespace {

bool isTokenCharacter(char c)
{
    return c > ' ' && c < 127 && c != ',' && c != '=' && c != '"';
}

// Parses "Scheme a=b, c="d", Other e=f" into challenges.
void parseChallengeField(std::string_view text, std::vector<NetHTTPAuthentication::Challenge>& out)
{
    std::size_t pos = 0;
    auto skipSpaces = [&] {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
    };
    while (pos < text.size()) {
        skipSpaces();
        while (pos < text.size() && (text[pos] == ',' || text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t start = pos;
        while (pos < text.size() && isTokenCharacter(text[pos]))
            ++pos;
        std::string token(text.substr(start, pos - start));
        if (token.empty()) {
            ++pos; // An unexpected character: step over it.
            continue;
        }
        std::size_t afterToken = pos;
        skipSpaces();
        if (pos < text.size() && text[pos] == '=' && !out.empty()) {
            ++pos;
            skipSpaces();
            std::string value;
            if (pos < text.size() && text[pos] == '"') {
                ++pos;
                while (pos < text.size() && text[pos] != '"') {
                    if (text[pos] == '\\' && pos + 1 < text.size())
                        ++pos;
                    value += text[pos++];
                }
                if (pos < text.size())
                    ++pos;
            } else {
                std::size_t valueStart = pos;
                while (pos < text.size() && text[pos] != ',' && text[pos] != ' ' && text[pos] != '\t')
                    ++pos;
                value = std::string(text.substr(valueStart, pos - valueStart));
            }
            out.back().parameters[text::toLowerASCII(token)] = value;
            continue;
        }
        pos = afterToken;
        out.push_back({ token, {} });
        // A token68 value (as NTLM and Negotiate answers carry) belongs to the scheme; a
        // "name=value" that follows is a parameter, read on the next turn.
        std::size_t look = pos;
        while (look < text.size() && (text[look] == ' ' || text[look] == '\t'))
            ++look;
        std::size_t valueStart = look;
        while (look < text.size()
            && (std::isalnum(static_cast<unsigned char>(text[look]))
                || std::string_view("-._~+/").find(text[look]) != std::string_view::npos))
            ++look;
        std::size_t valueEnd = look;
        while (look < text.size() && text[look] == '=')
            ++look;
        while (look < text.size() && (text[look] == ' ' || text[look] == '\t'))
            ++look;
        if (valueEnd > valueStart && (look >= text.size() || text[look] == ','))
            pos = look;
    }
}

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
    if (text::toLowerASCII(challenge.scheme) != "digest" || !challenge.parameters.contains("nonce"))
        return false;
    auto algorithm = challenge.parameters.find("algorithm");
    if (algorithm != challenge.parameters.end()) {
        std::string name = text::toLowerASCII(algorithm->second);
        if (name != "md5" && name != "md5-sess")
            return false;
    }
    auto qop = challenge.parameters.find("qop");
    if (qop != challenge.parameters.end()) {
        bool auth = false;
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
    for (auto& challenge : challenges) {
        if (isSupportedDigest(challenge)) {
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
    for (const auto& challenge : parseChallenges(headers, statusCode == 407)) {
        if (text::toLowerASCII(challenge.scheme) == text::toLowerASCII(m_scheme))
            renewed = challenge;
    }
    if (!renewed) {
        m_valid = false;
        m_error = kUnsupportedSchemeError;
        return;
    }
    if (m_scheme == NetAuthenticationScheme::NTLM)
        return;
    renewed->scheme = m_scheme;
    bool stale = text::toLowerASCII(renewed->parameters["stale"]) == "true";
    if (m_credentialsApplied && !(m_scheme == NetAuthenticationScheme::Digest && stale)) {
        // The server saw the credentials and asks again: they were turned down.
        m_valid = false;
        m_error = kBadPasswordError;
        return;
    }
    m_challenge = std::move(*renewed);
    m_nonceCount = 0;
}

std::string NetHTTPAuthentication::digestResponse(const std::string& ha1Input, const std::string& method, const std::string& uri,
    const std::string& nonce, const std::optional<std::string>& qop, const std::string& nonceCount, const std::string& clientNonce,
    bool sessionAlgorithm)
{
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
        if (m_challenge.parameters.contains("qop"))
            qop = "auth";
        std::string nonceCount = format("%08x", ++m_nonceCount);
        auto randomBytes = secureRandomBytes(8);
        std::string clientNonce = randomBytes.ok() ? hexString(randomBytes.value()) : format("%08x%08x", random32(), random32());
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
    auto set = message.setHeaderField(field, value);
    if (!set.ok())
        return set;
    m_credentialsApplied = true;
    return Ok {};
}
