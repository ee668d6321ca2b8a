/*
 * Turns a list of keychain items into a big-endian binary block and back. The block is magic, a
 * version byte and a 32-bit item count, then per item a class byte, a 16-bit presence mask and
 * each present field in bit order: texts and the secret as a 32-bit length plus bytes, port and
 * type as 8 bytes. Writer only appends; Reader tracks a position and a sticky failure flag, so
 * reads past the end yield zeros or empty values and decode checks once per item. decode rejects
 * an unknown format, version, class or field bit, an impossible count, truncation and trailing
 * bytes.
 */
#include "platform/security/KeychainArchive.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic { 'T', 'K', 'C', 'A' };
constexpr std::uint8_t kVersion = 1;

// Presence bits, in the order the fields follow.
enum Field : std::uint16_t {
    // The bit order is the order encode writes fields and decode reads them; changing it makes
    // existing blocks decode into the wrong fields.
    Service = 1 << 0,
    Account = 1 << 1,
    Label = 1 << 2,
    Server = 1 << 3,
    SecurityDomain = 1 << 4,
    Protocol = 1 << 5,
    Path = 1 << 6,
    Port = 1 << 7,
    AuthenticationType = 1 << 8,
    Type = 1 << 9,
    Secret = 1 << 10,
};
// The low eleven bits, one per field above; any other set bit makes an item header invalid.
constexpr std::uint16_t kKnownFields = (1 << 11) - 1;

class Writer {
public:
    void bytes(std::span<const std::uint8_t> data) { m_out.insert(m_out.end(), data.begin(), data.end()); }
    void u8(std::uint8_t value) { m_out.push_back(value); }
    void u16(std::uint16_t value)
    {
        u8(std::uint8_t(value >> 8));
        u8(std::uint8_t(value));
    }
    void u32(std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            u8(std::uint8_t(value >> shift));
    }
    void i64(std::int64_t value)
    {
        // Written through the unsigned value, so -1 becomes eight 0xFF bytes and Reader::i64 turns
        // them back into -1.
        auto bits = static_cast<std::uint64_t>(value);
        for (int shift = 56; shift >= 0; shift -= 8)
            u8(std::uint8_t(bits >> shift));
    }
    void blob(std::span<const std::uint8_t> data)
    {
        // A 3-byte secret is written as 00 00 00 03 followed by its three bytes.
        u32(static_cast<std::uint32_t>(data.size()));
        bytes(data);
    }
    void text(const std::string& value) { blob({ reinterpret_cast<const std::uint8_t*>(value.data()), value.size() }); }
    Data take() { return std::move(m_out); }

private:
    Data m_out;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : m_in(in) { }

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_at == m_in.size(); }
    std::size_t remaining() const { return m_in.size() - m_at; }

    std::span<const std::uint8_t> bytes(std::size_t count)
    {
        // Once failed, every later read returns an empty span, so numbers read as 0 and texts as
        // empty.
        if (m_failed || count > remaining()) {
            m_failed = true;
            return {};
        }
        auto piece = m_in.subspan(m_at, count);
        m_at += count;
        return piece;
    }
    std::uint64_t number(int width)
    {
        std::uint64_t value = 0;
        // An empty span from a failed read leaves the value 0.
        for (std::uint8_t byte : bytes(width))
            value = (value << 8) | byte;
        return value;
    }
    std::uint8_t u8() { return std::uint8_t(number(1)); }
    std::uint16_t u16() { return std::uint16_t(number(2)); }
    std::uint32_t u32() { return std::uint32_t(number(4)); }
    std::int64_t i64() { return static_cast<std::int64_t>(number(8)); }
    Data blob()
    {
        auto piece = bytes(u32());
        return Data(piece.begin(), piece.end());
    }
    std::string text()
    {
        auto piece = bytes(u32());
        return std::string(piece.begin(), piece.end());
    }

private:
    std::span<const std::uint8_t> m_in;
    std::size_t m_at { 0 };
    bool m_failed { false };
};

Error damaged(const char* what)
{
    return Error::withDescription(std::string("The keychain data is damaged: ") + what);
}

}

Data KeychainArchive::encode(const std::vector<KeychainItem>& items)
{
    Writer out;
    out.bytes(kMagic);
    out.u8(kVersion);
    out.u32(static_cast<std::uint32_t>(items.size()));
    for (const auto& item : items) {
        const auto& a = item.attributes;
        out.u8(item.itemClass == KeychainItemClass::InternetPassword ? 1 : 0);
        std::uint16_t present = (a.service ? Service : 0) | (a.account ? Account : 0) | (a.label ? Label : 0) | (a.server ? Server : 0)
            | (a.securityDomain ? SecurityDomain : 0) | (a.protocol ? Protocol : 0) | (a.path ? Path : 0) | (a.port ? Port : 0)
            | (a.authenticationType ? AuthenticationType : 0) | (a.type ? Type : 0) | (item.data ? Secret : 0);
        out.u16(present);
        for (const auto* field : { &a.service, &a.account, &a.label, &a.server, &a.securityDomain, &a.protocol, &a.path }) {
            if (*field)
                out.text(**field);
        }
        if (a.port)
            out.i64(*a.port);
        if (a.authenticationType)
            out.text(*a.authenticationType);
        if (a.type)
            out.i64(*a.type);
        if (item.data)
            out.blob(*item.data);
    }
    return out.take();
}

Result<std::vector<KeychainItem>> KeychainArchive::decode(std::span<const std::uint8_t> bytes)
{
    Reader in(bytes);
    auto magic = in.bytes(kMagic.size());
    if (in.failed() || !std::equal(magic.begin(), magic.end(), kMagic.begin()))
        return damaged("unknown format");
    if (in.u8() != kVersion)
        return damaged("unknown version");
    std::uint32_t count = in.u32();
    // Every item takes at least three bytes, so a count beyond that is a damaged block,
    // not a reason to reserve memory.
    if (in.failed() || count > in.remaining() / 3)
        return damaged("bad item count");

    std::vector<KeychainItem> items;
    items.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        KeychainItem item;
        std::uint8_t itemClass = in.u8();
        std::uint16_t present = in.u16();
        // The header is validated before any field is read, so unknown bits never shift the
        // following fields.
        if (itemClass > 1 || (present & ~kKnownFields))
            return damaged("bad item header");
        item.itemClass = itemClass ? KeychainItemClass::InternetPassword : KeychainItemClass::GenericPassword;
        auto& a = item.attributes;
        std::pair<std::optional<std::string>*, Field> texts[] = {
            { &a.service, Service },
            { &a.account, Account },
            { &a.label, Label },
            { &a.server, Server },
            { &a.securityDomain, SecurityDomain },
            { &a.protocol, Protocol },
            { &a.path, Path },
        };
        for (auto [field, bit] : texts) {
            if (present & bit)
                *field = in.text();
        }
        if (present & Port)
            a.port = in.i64();
        if (present & AuthenticationType)
            a.authenticationType = in.text();
        if (present & Type)
            a.type = in.i64();
        if (present & Secret)
            item.data = in.blob();
        // One check after all fields is enough because a failure in any earlier read sticks.
        if (in.failed())
            return damaged("truncated item");
        items.push_back(std::move(item));
    }
    // Bytes left after the counted items mean the block does not match its count.
    if (!in.atEnd())
        return damaged("trailing bytes");
    return items;
}

}
