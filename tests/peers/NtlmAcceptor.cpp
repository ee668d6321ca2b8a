/*
 * Answers the two NTLM messages a client sends. A negotiate message (type 1) gets a challenge
 * message (type 2) carrying a fresh random server challenge. An authenticate message (type 3) is
 * parsed and checked with NTLMv2 against the stored account. take() is the only entry point, and
 * the challenge it keeps serves at most one authenticate message, so every login needs a negotiate
 * first. MD4 is computed here; HMAC-MD5 and base64 come from OpenSSL, and little-endian helpers
 * build and read the wire bytes.
 */
#include "peers/NtlmAcceptor.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace peers {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Flag bits that are ORed into the single flags field at offset 20 of the challenge reply.
constexpr std::uint32_t kNegotiateUnicode = 0x00000001;
constexpr std::uint32_t kRequestTarget = 0x00000004;
constexpr std::uint32_t kNegotiateNTLM = 0x00000200;
constexpr std::uint32_t kAlwaysSign = 0x00008000;
constexpr std::uint32_t kTargetTypeDomain = 0x00010000;
constexpr std::uint32_t kExtendedSessionSecurity = 0x00080000;
constexpr std::uint32_t kTargetInfo = 0x00800000;
// Sent in UTF-16LE twice: as the challenge's target name and as the NetBIOS domain name inside the
// target information.
constexpr const char* kTargetName = "TELLORA";

// Called only with shifts from the MD4 table, which run from 3 to 19, so neither shift reaches 32.
std::uint32_t rotateLeft(std::uint32_t x, int s)
{
    return (x << s) | (x >> (32 - s));
}

// MD4 (RFC 1320): the NT hash is MD4 of the UTF-16 password, and OpenSSL 3 keeps MD4
// only in its legacy provider.
std::array<std::uint8_t, 16> md4(const Bytes& message)
{
    // Pads as MD4 requires: one 0x80 byte, zeros until the length is 56 mod 64, then the bit
    // length as 8 little-endian bytes. A 14-byte input becomes 15 bytes, is zero-filled to 56, and
    // the length completes one 64-byte block.
    Bytes data = message;
    const std::uint64_t bitLength = static_cast<std::uint64_t>(message.size()) * 8;
    data.push_back(0x80);
    while (data.size() % 64 != 56)
        data.push_back(0);
    for (int i = 0; i < 8; ++i)
        data.push_back(static_cast<std::uint8_t>(bitLength >> (8 * i)));

    std::uint32_t state[4] = { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476 };
    // Order in which the 16 message words are used in each of the three rounds of 16 steps.
    static constexpr int order[3][16] = {
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 },
        { 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15 },
        { 0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15 },
    };
    static constexpr int shifts[3][4] = { { 3, 7, 11, 19 }, { 3, 5, 9, 13 }, { 3, 9, 11, 15 } };
    static constexpr std::uint32_t constants[3] = { 0, 0x5a827999, 0x6ed9eba1 };
    // After padding, data.size() is a multiple of 64, so every block is whole.
    for (std::size_t block = 0; block < data.size(); block += 64) {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t* p = &data[block + 4 * static_cast<std::size_t>(i)];
            // Words are read little-endian; p[3] is widened first so the shift by 24 happens in
            // 32-bit unsigned arithmetic.
            x[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        }
        std::uint32_t v[4] = { state[0], state[1], state[2], state[3] };
        for (int step = 0; step < 48; ++step) {
            const int round = step / 16;
            // target runs 0, 3, 2, 1 and then repeats, so the updated register cycles through a,
            // d, c, b; the other three are read in order after it.
            const int target = (4 - step % 4) % 4;
            std::uint32_t a = v[target], b = v[(target + 1) % 4], c = v[(target + 2) % 4], d = v[(target + 3) % 4];
            std::uint32_t f = round == 0 ? ((b & c) | (~b & d)) : round == 1 ? ((b & c) | (b & d) | (c & d)) : (b ^ c ^ d);
            v[target] = rotateLeft(a + f + x[order[round][step % 16]] + constants[round], shifts[round][step % 4]);
        }
        for (int i = 0; i < 4; ++i)
            state[i] += v[i];
    }
    // The digest is the four state words written out little-endian, 4 bytes each.
    std::array<std::uint8_t, 16> digest {};
    for (int i = 0; i < 16; ++i)
        digest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
    return digest;
}

Bytes hmacMD5(const std::uint8_t* key, std::size_t keyLength, const Bytes& data)
{
    Bytes out(16);
    unsigned length = 16;
    HMAC(EVP_md5(), key, static_cast<int>(keyLength), data.data(), data.size(), out.data(), &length);
    return out;
}

// Widens each byte into a little-endian 16-bit unit, so "ab" becomes 61 00 62 00.
Bytes utf16le(const std::string& ascii)
{
    Bytes out;
    for (unsigned char c : ascii) {
        out.push_back(c);
        out.push_back(0);
    }
    return out;
}

// Keeps the low byte of each 16-bit unit, which reverses utf16le for ASCII text; an odd trailing
// byte is dropped.
std::string fromUTF16LE(const std::uint8_t* data, std::size_t length)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        out += static_cast<char>(data[i]);
    return out;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return upper(a) == upper(b);
}

// Accepts only whole groups of four characters. EVP_DecodeBlock writes 3 bytes per group, padding
// included, so the count of '=' in the last two characters is subtracted: "QQ==" decodes to 3
// bytes, less 2, leaving 1.
std::optional<Bytes> decodeBase64(const std::string& text)
{
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    Bytes out(text.size() / 4 * 3);
    int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        return std::nullopt;
    std::size_t padding = static_cast<std::size_t>(std::count(text.end() - 2, text.end(), '='));
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

std::string encodeBase64(const Bytes& data)
{
    // EVP_EncodeBlock writes 4 characters per 3 input bytes, rounded up, plus a terminating NUL.
    // For 5 bytes that is 8 + 1; the resize then drops the NUL.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::uint16_t read16(const Bytes& data, std::size_t at)
{
    return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}

std::uint32_t read32(const Bytes& data, std::size_t at)
{
    return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (static_cast<std::uint32_t>(data[at + 3]) << 24);
}

void put16(Bytes& data, std::uint16_t value)
{
    data.push_back(static_cast<std::uint8_t>(value));
    data.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& data, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A security buffer of a message: its bytes, when they lie inside the message.
std::optional<Bytes> securityBuffer(const Bytes& message, std::size_t at)
{
    // A security buffer is a 16-bit length, a skipped 16-bit maximum length and a 32-bit offset
    // from the start of the message. Testing length against size minus offset keeps offset +
    // length from overflowing.
    std::size_t length = read16(message, at);
    std::size_t offset = read32(message, at + 4);
    if (offset > message.size() || length > message.size() - offset)
        return std::nullopt;
    return Bytes(message.begin() + static_cast<std::ptrdiff_t>(offset), message.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

bool hasSignature(const Bytes& message, std::uint32_t type)
{
    // The 8-byte signature includes its NUL and is followed by the 32-bit message type at offset
    // 8. The size test comes first so that read32 stays in range.
    return message.size() >= 12 && std::memcmp(message.data(), "NTLMSSP\0", 8) == 0 && read32(message, 8) == type;
}

}

NtlmAcceptor::NtlmAcceptor(NtlmAccount account) : m_account(std::move(account))
{
}

NtlmAcceptor::Step NtlmAcceptor::take(const std::string& authorization, std::string& challengeField)
{
    // The field must begin exactly with "NTLM "; everything from offset 5 onward is the base64
    // message.
    if (authorization.rfind("NTLM ", 0) != 0)
        return Step::Malformed;
    auto message = decodeBase64(authorization.substr(5));
    if (!message)
        return Step::Malformed;

    // A negotiate message can start a handshake at any time and replaces any challenge still
    // pending.
    if (hasSignature(*message, 1)) {
        std::array<std::uint8_t, 8> challenge {};
        RAND_bytes(challenge.data(), static_cast<int>(challenge.size()));
        m_serverChallenge = challenge;

        Bytes targetName = utf16le(kTargetName);
        // Target info is one AV pair (id 2, length, UTF-16 name) followed by the end-of-list pair
        // with id 0 and length 0. For the 7-letter name that is 2 + 2 + 14 + 2 + 2 = 22 bytes.
        Bytes targetInfo;
        put16(targetInfo, 2); // the NetBIOS domain name
        put16(targetInfo, static_cast<std::uint16_t>(targetName.size()));
        targetInfo.insert(targetInfo.end(), targetName.begin(), targetName.end());
        put16(targetInfo, 0); // end of the list
        put16(targetInfo, 0);

        // Fixed header sizes: 8 signature, 4 type, 8 target-name buffer, 4 flags, 8 challenge, 8
        // reserved and 8 target-info buffer, totalling 48. The payload starts at 48, target name
        // first.
        constexpr std::uint32_t payloadOffset = 48;
        // std::begin and std::end on the literal include its terminating NUL, which gives the
        // 8-byte signature.
        Bytes reply(std::begin("NTLMSSP"), std::end("NTLMSSP"));
        put32(reply, 2);
        put16(reply, static_cast<std::uint16_t>(targetName.size()));
        put16(reply, static_cast<std::uint16_t>(targetName.size()));
        put32(reply, payloadOffset);
        put32(reply,
            kNegotiateUnicode | kRequestTarget | kNegotiateNTLM | kAlwaysSign | kTargetTypeDomain | kExtendedSessionSecurity | kTargetInfo);
        reply.insert(reply.end(), challenge.begin(), challenge.end());
        reply.insert(reply.end(), 8, 0);
        put16(reply, static_cast<std::uint16_t>(targetInfo.size()));
        put16(reply, static_cast<std::uint16_t>(targetInfo.size()));
        // Target info follows the name, at 48 + 14 = 62 for the 14-byte UTF-16 name.
        put32(reply, payloadOffset + static_cast<std::uint32_t>(targetName.size()));
        reply.insert(reply.end(), targetName.begin(), targetName.end());
        reply.insert(reply.end(), targetInfo.begin(), targetInfo.end());
        challengeField = "NTLM " + encodeBase64(reply);
        return Step::Challenge;
    }

    // Anything that is not type 1 must be an authenticate message at least long enough to hold the
    // flags field at offset 60.
    if (!hasSignature(*message, 3) || message->size() < 64)
        return Step::Malformed;
    if (!m_serverChallenge)
        return Step::Rejected;
    // The buffers at offsets 20, 28 and 36 hold the NT response, the domain and the user; the LM
    // response at offset 12 is not read.
    auto ntResponse = securityBuffer(*message, 20);
    auto domain = securityBuffer(*message, 28);
    auto user = securityBuffer(*message, 36);
    if (!ntResponse || !domain || !user)
        return Step::Malformed;
    const bool unicode = read32(*message, 60) & kNegotiateUnicode;
    // Recorded before any check, so lastUser and lastDomain show what a rejected attempt named
    // too.
    m_lastUser = unicode ? fromUTF16LE(user->data(), user->size()) : std::string(user->begin(), user->end());
    m_lastDomain = unicode ? fromUTF16LE(domain->data(), domain->size()) : std::string(domain->begin(), domain->end());
    const auto challenge = *m_serverChallenge;
    // The challenge is spent here, before the verdict. Any further authenticate message is
    // rejected until a new negotiate arrives.
    m_serverChallenge.reset();
    // The NT response must hold the 16-byte proof plus at least one byte of client blob.
    if (ntResponse->size() <= 16 || !equalsIgnoringCase(m_lastUser, m_account.user) || !equalsIgnoringCase(m_lastDomain, m_account.domain))
        return Step::Rejected;

    // The NT hash is MD4 of the UTF-16LE password. HMAC-MD5 keyed with it, over the upper-cased
    // user name joined to the domain as sent, gives the NTLMv2 hash.
    auto ntHash = md4(utf16le(m_account.password));
    Bytes identity = utf16le(upper(m_lastUser) + m_lastDomain);
    Bytes ntlmv2Hash = hmacMD5(ntHash.data(), ntHash.size(), identity);
    // The expected proof is HMAC-MD5, keyed with the v2 hash, over the server challenge followed
    // by the client blob (the response after its first 16 bytes). It must equal the response's
    // first 16 bytes.
    Bytes proofInput(challenge.begin(), challenge.end());
    proofInput.insert(proofInput.end(), ntResponse->begin() + 16, ntResponse->end());
    Bytes proof = hmacMD5(ntlmv2Hash.data(), ntlmv2Hash.size(), proofInput);
    return std::equal(proof.begin(), proof.end(), ntResponse->begin()) ? Step::Accepted : Step::Rejected;
}

}
