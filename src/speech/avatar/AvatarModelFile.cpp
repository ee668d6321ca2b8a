/*
 * Reads and writes the avatar's project record and the length-prefixed blobs of a model file. The
 * record is a flat little-endian stream: four-byte integers, texts as a length byte then their
 * bytes, and lists as a four-byte count then their items, with each group followed by points or
 * frames according to its role. RecordReader latches its first failure and moves to the end, so
 * every later read yields zero or empty and the parse loops stop. Blobs carry a big-endian
 * four-byte length, and ModelFileBuilder places them at fixed offsets without overlap.
 */
#include "speech/avatar/AvatarModelFile.h"

#include "platform/foundation/Format.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

using platform::Data;
using platform::Error;
using platform::Result;

namespace avatar {

namespace {

// A frame count above twenty fails the parse even when the bytes left would hold the frames.
constexpr int kMaxFramesPerGroup = 20;

// Smallest encoded size of each item, so that a count can be checked against the bytes
// left before anything is allocated for it.
constexpr std::size_t kMinImage = 1 + 1 + 1 + 4 + 4 + 1;
// A group is its id (4), a name length byte (1), five integers from Role to duration (20), three
// flags (3) and three more integers (12), 36 bytes in all; its point or frame count is not
// included.
constexpr std::size_t kMinGroup = 4 + 1 + 4 * 5 + 3 + 4 * 3;
constexpr std::size_t kMinPoint = 4 * 6 + 1;
// A frame is X and Y (8), an id length byte (1), Delay (4) and the Relative flag (1), 14 bytes
// when the id is empty.
constexpr std::size_t kMinFrame = 4 + 4 + 1 + 4 + 1;
constexpr std::size_t kMinScenario = 1 + 4 + 4 + 4;
constexpr std::size_t kMinScenarioEntry = 4 * 3;
constexpr std::size_t kMinExpression = 1 + 4 + 4;

// Callers need not check after each read: once a read has failed, need refuses every later one, so
// values come back as 0 or empty and counts come back as 0.
class RecordReader {
public:
    explicit RecordReader(const Data& bytes) : m_bytes(bytes) { }

    bool failed() const { return !m_error.empty(); }
    const std::string& error() const { return m_error; }
    std::size_t offset() const { return m_failOffset; }
    std::size_t position() const { return m_offset; }

    std::uint8_t byte(const char* what)
    {
        if (!need(1, what))
            return 0;
        return m_bytes[m_offset++];
    }
    // Only the byte 1 reads as true; 0, 2 or any other value reads as false.
    bool flag(const char* what) { return byte(what) == 1; }
    std::int32_t integer(const char* what)
    {
        if (!need(4, what))
            return 0;
        // Low byte first: bytes 01 00 00 00 give 1, and FF FF FF FF gives -1 once cast back to
        // signed.
        std::uint32_t value = std::uint32_t(m_bytes[m_offset]) | std::uint32_t(m_bytes[m_offset + 1]) << 8
            | std::uint32_t(m_bytes[m_offset + 2]) << 16 | std::uint32_t(m_bytes[m_offset + 3]) << 24;
        m_offset += 4;
        return static_cast<std::int32_t>(value);
    }
    std::string text(const char* what)
    {
        std::size_t length = byte(what);
        // A length running past the end fails here and yields an empty string.
        if (failed() || !need(length, what))
            return {};
        std::string value(reinterpret_cast<const char*>(m_bytes.data() + m_offset), length);
        m_offset += length;
        return value;
    }
    // A count of items of at least `minSize` bytes each; a count of 0 or less reads none.
    std::size_t count(const char* what, std::size_t minSize, std::size_t limit = SIZE_MAX)
    {
        // The count's own offset is kept, so an error points at the count and not at the bytes
        // after it.
        const std::size_t at = m_offset;
        std::int32_t value = integer(what);
        if (failed() || value <= 0)
            return 0;
        const std::size_t left = m_bytes.size() - m_offset;
        const auto wanted = static_cast<std::size_t>(value);
        // Dividing instead of multiplying keeps the test from overflowing. With 20 bytes left and
        // items of at least 12 bytes, a count of 2 fails because 2 > 20 / 12 = 1, and it fails
        // before any item is allocated.
        if (wanted > left / minSize)
            return fail(at, platform::format("%@ count %d does not fit in the %d bytes left", what, value, static_cast<int>(left)));
        if (wanted > limit)
            return fail(at, platform::format("%@ count %d is above the limit of %d", what, value, static_cast<int>(limit)));
        return wanted;
    }
    std::size_t fail(std::size_t at, std::string description)
    {
        // Only the first failure is recorded; later calls still move the position to the end.
        if (!failed()) {
            m_failOffset = at;
            m_error = std::move(description);
        }
        m_offset = m_bytes.size();
        return 0;
    }

private:
    bool need(std::size_t size, const char* what)
    {
        if (failed())
            return false;
        // The subtraction cannot wrap because the position never passes the end: reads advance
        // only after this check, and fail moves the position exactly to the end.
        if (m_bytes.size() - m_offset < size) {
            fail(m_offset, platform::format("the record ends inside %@", what));
            return false;
        }
        return true;
    }

    const Data& m_bytes;
    std::size_t m_offset { 0 };
    std::size_t m_failOffset { 0 };
    std::string m_error;
};

void writeByte(Data& out, std::uint8_t value)
{
    out.push_back(value);
}
void writeFlag(Data& out, bool value)
{
    out.push_back(value ? 1 : 0);
}
void writeInt(Data& out, std::int32_t value)
{
    // Written low byte first to match RecordReader::integer, so -2 becomes FE FF FF FF.
    auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}
void writeText(Data& out, const std::string& text)
{
    // Names longer than a length byte can say are cut; the generator keeps them short.
    std::size_t length = std::min<std::size_t>(text.size(), 255);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}
void writeCount(Data& out, std::size_t count)
{
    writeInt(out, static_cast<std::int32_t>(count));
}

}

ProjectRecordParse parseProjectRecord(const Data& payload)
{
    ProjectRecordParse parse;
    RecordReader in(payload);
    ModelProjectRecord& record = parse.record;

    record.projectName = in.text("the project name");
    record.unusedNumber = in.integer("the header");
    record.unusedText = in.text("the header");

    // Each loop also stops as soon as the reader fails, which leaves the items read so far in the
    // record.
    std::size_t images = in.count("image", kMinImage);
    for (std::size_t i = 0; i < images && !in.failed(); ++i) {
        ModelImageRecord image;
        image.layer = in.byte("an image");
        image.name = in.text("an image");
        image.Id = in.text("an image");
        image.X = in.integer("an image");
        image.Y = in.integer("an image");
        image.fixed = in.flag("an image");
        record.images.push_back(std::move(image));
    }

    std::size_t groups = in.count("group", kMinGroup);
    for (std::size_t i = 0; i < groups && !in.failed(); ++i) {
        ModelGroupRecord group;
        group.uuId = in.integer("a group");
        group.name = in.text("a group");
        group.Role = in.integer("a group");
        group.LearnRate = in.integer("a group");
        group.LearnAccseleration = in.integer("a group");
        group.NIteration = in.integer("a group");
        group.duration = in.integer("a group");
        group.Reverse = in.flag("a group");
        group.UnRemove = in.flag("a group");
        group.MoveImg = in.flag("a group");
        group.connectX = in.integer("a group");
        group.connectY = in.integer("a group");
        group.Delay = in.integer("a group");
        // Role 0 and 2 groups carry points and role 1 and 3 groups carry frames; any other role
        // carries neither list, and the next group starts right after Delay.
        if (group.Role == 0 || group.Role == 2) {
            std::size_t points = in.count("point", kMinPoint);
            for (std::size_t p = 0; p < points && !in.failed(); ++p) {
                ModelPointRecord point;
                point.Role = in.integer("a point");
                point.X = in.integer("a point");
                point.Y = in.integer("a point");
                point.A = in.integer("a point");
                point.B = in.integer("a point");
                point.Sigma = in.integer("a point");
                point.isAlways = in.flag("a point");
                group.points.push_back(point);
            }
        } else if (group.Role == 1 || group.Role == 3) {
            std::size_t frames = in.count("frame", kMinFrame, kMaxFramesPerGroup);
            for (std::size_t f = 0; f < frames && !in.failed(); ++f) {
                ModelFrameRecord frame;
                frame.X = in.integer("a frame");
                frame.Y = in.integer("a frame");
                frame.Id = in.text("a frame");
                frame.Delay = in.integer("a frame");
                frame.Relative = in.flag("a frame");
                group.frames.push_back(std::move(frame));
            }
        }
        record.groups.push_back(std::move(group));
    }

    std::size_t scenarios = in.count("scenario", kMinScenario);
    for (std::size_t i = 0; i < scenarios && !in.failed(); ++i) {
        ModelScenarioRecord scenario;
        scenario.name = in.text("a scenario");
        scenario.UUID = in.integer("a scenario");
        scenario.MinTime = in.integer("a scenario");
        std::size_t entries = in.count("scenario entry", kMinScenarioEntry);
        for (std::size_t e = 0; e < entries && !in.failed(); ++e) {
            ModelScenarioEntry entry;
            entry.uuId = in.integer("a scenario entry");
            entry.grouptype = in.integer("a scenario entry");
            entry.delay = in.integer("a scenario entry");
            scenario.entries.push_back(entry);
        }
        record.scenarios.push_back(std::move(scenario));
    }

    std::size_t expressions = in.count("expression", kMinExpression);
    for (std::size_t i = 0; i < expressions && !in.failed(); ++i) {
        ModelExpressionRecord expression;
        expression.name = in.text("an expression");
        expression.uuId = in.integer("an expression");
        // Each member is a bare four-byte group id, hence the item size of 4.
        std::size_t members = in.count("expression group", 4);
        for (std::size_t m = 0; m < members && !in.failed(); ++m)
            expression.groups.push_back(in.integer("an expression"));
        record.expressions.push_back(std::move(expression));
    }

    // On failure, offset is where the first error was found; on success, it is how many bytes the
    // record used, and any bytes after the expressions are left unread.
    parse.ok = !in.failed();
    parse.offset = in.failed() ? in.offset() : in.position();
    parse.description = in.error();
    return parse;
}

// Writes the fields in exactly the order parseProjectRecord reads them. A field added to one must
// go in the same place in the other, or every later field is misread.
Data serializeProjectRecord(const ModelProjectRecord& record)
{
    Data out;
    writeText(out, record.projectName);
    writeInt(out, record.unusedNumber);
    writeText(out, record.unusedText);
    writeCount(out, record.images.size());
    for (const auto& image : record.images) {
        writeByte(out, image.layer);
        writeText(out, image.name);
        writeText(out, image.Id);
        writeInt(out, image.X);
        writeInt(out, image.Y);
        writeFlag(out, image.fixed);
    }
    writeCount(out, record.groups.size());
    for (const auto& group : record.groups) {
        writeInt(out, group.uuId);
        writeText(out, group.name);
        writeInt(out, group.Role);
        writeInt(out, group.LearnRate);
        writeInt(out, group.LearnAccseleration);
        writeInt(out, group.NIteration);
        writeInt(out, group.duration);
        writeFlag(out, group.Reverse);
        writeFlag(out, group.UnRemove);
        writeFlag(out, group.MoveImg);
        writeInt(out, group.connectX);
        writeInt(out, group.connectY);
        writeInt(out, group.Delay);
        // Points and frames are written only for the roles the parser reads them for, so the lists
        // of a group with any other role are left out.
        if (group.Role == 0 || group.Role == 2) {
            writeCount(out, group.points.size());
            for (const auto& point : group.points) {
                writeInt(out, point.Role);
                writeInt(out, point.X);
                writeInt(out, point.Y);
                writeInt(out, point.A);
                writeInt(out, point.B);
                writeInt(out, point.Sigma);
                writeFlag(out, point.isAlways);
            }
        } else if (group.Role == 1 || group.Role == 3) {
            writeCount(out, group.frames.size());
            for (const auto& frame : group.frames) {
                writeInt(out, frame.X);
                writeInt(out, frame.Y);
                writeText(out, frame.Id);
                writeInt(out, frame.Delay);
                writeFlag(out, frame.Relative);
            }
        }
    }
    writeCount(out, record.scenarios.size());
    for (const auto& scenario : record.scenarios) {
        writeText(out, scenario.name);
        writeInt(out, scenario.UUID);
        writeInt(out, scenario.MinTime);
        writeCount(out, scenario.entries.size());
        for (const auto& entry : scenario.entries) {
            writeInt(out, entry.uuId);
            writeInt(out, entry.grouptype);
            writeInt(out, entry.delay);
        }
    }
    writeCount(out, record.expressions.size());
    for (const auto& expression : record.expressions) {
        writeText(out, expression.name);
        writeInt(out, expression.uuId);
        writeCount(out, expression.groups.size());
        for (auto uuId : expression.groups)
            writeInt(out, uuId);
    }
    return out;
}

// Only the models named "ivro" and "ivroNL" have offsets here, each in its own column; any other
// model gives 0.
std::uint32_t imageBlobOffset(std::string_view modelName, std::string_view imageName)
{
    struct Row {
        std::string_view prefix;
        std::uint32_t ivro;
        std::uint32_t ivroNL;
    };
    static constexpr Row rows[] = {
        { "ivro_upperteeth", 0, 0 },
        { "ivro_righteye", 464, 464 },
        { "ivro_neck", 3000, 2963 },
        { "ivro_lowerteeth", 41674, 73291 },
        { "ivro_lefteye", 43219, 74501 },
        { "", 45763, 133584 },
    };
    const bool isIvro = modelName == "ivro";
    const bool isIvroNL = modelName == "ivroNL";
    if (!isIvro && !isIvroNL)
        return 0;
    // Rows are tried from the top, and the first prefix that starts the image name wins. The empty
    // prefix in the last row matches every name, so an image with no listed prefix takes that row.
    for (const auto& row : rows) {
        if (imageName.starts_with(row.prefix))
            return isIvro ? row.ivro : row.ivroNL;
    }
    return 0;
}

Result<Data> blobAt(const Data& file, std::uint32_t offset)
{
    // Both tests are written as subtractions so they cannot wrap: a 10-byte file with offset 8 has
    // 2 bytes left, fewer than the 4 of the length, and fails.
    if (offset > file.size() || file.size() - offset < 4)
        return Error::withDescription(platform::format("no blob length at offset %d", static_cast<int>(offset)));
    // Unlike the record's integers, the blob length is big-endian: bytes 00 00 01 00 give 256.
    std::uint32_t length = std::uint32_t(file[offset]) << 24 | std::uint32_t(file[offset + 1]) << 16 | std::uint32_t(file[offset + 2]) << 8
        | std::uint32_t(file[offset + 3]);
    // The length must be at most kMaxBlobLength and fit in the bytes after its prefix before the
    // payload is copied out.
    if (length > kMaxBlobLength || file.size() - offset - 4 < length)
        return Error::withDescription(platform::format("the blob at offset %d runs past the end of the file", static_cast<int>(offset)));
    auto begin = file.begin() + offset + 4;
    return Data(begin, begin + length);
}

Result<Data> readBlob(const std::string& path, std::uint32_t offset)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return Error::fromErrno("open " + path, errno);
    if (std::fseek(file.get(), offset, SEEK_SET) != 0)
        return Error::fromErrno("seek " + path, errno);
    unsigned char word[4];
    if (std::fread(word, 1, 4, file.get()) != 4)
        return Error::withDescription(platform::format("no blob length at offset %d", static_cast<int>(offset)));
    std::uint32_t length = std::uint32_t(word[0]) << 24 | std::uint32_t(word[1]) << 16 | std::uint32_t(word[2]) << 8 | word[3];
    if (length > kMaxBlobLength)
        return Error::withDescription(platform::format("the blob at offset %d is too long", static_cast<int>(offset)));
    // The buffer is sized only after the length has passed the kMaxBlobLength test; a zero length
    // skips the second read and yields an empty payload.
    Data payload(length);
    if (length && std::fread(payload.data(), 1, length, file.get()) != length)
        return Error::withDescription(platform::format("the blob at offset %d runs past the end of the file", static_cast<int>(offset)));
    return payload;
}

Result<void> ModelFileBuilder::place(std::uint32_t offset, const Data& payload)
{
    if (payload.size() > kMaxBlobLength)
        return Error::withDescription("blob too long");
    // Spans are half-open and include the prefix: a 6-byte payload at offset 10 covers 10 up to
    // 20.
    const std::uint32_t end = offset + 4 + static_cast<std::uint32_t>(payload.size());
    for (const auto& span : m_spans) {
        // An identical span is accepted without writing again, so the bytes placed first stay.
        if (span.begin == offset && span.end == end)
            return platform::Ok {}; // The same blob again (images that share a slot).
        // Two spans overlap when each starts before the other ends, so a blob ending at 20 and one
        // starting at 20 do not overlap.
        if (offset < span.end && span.begin < end)
            return Error::withDescription(platform::format("a blob of %d bytes at offset %d overlaps the blob at offset %d",
                static_cast<int>(payload.size()), static_cast<int>(offset), static_cast<int>(span.begin)));
    }
    // Growing fills with zeros, so any gap between placed blobs reads as zero bytes.
    if (m_bytes.size() < end)
        m_bytes.resize(end, 0);
    auto length = static_cast<std::uint32_t>(payload.size());
    m_bytes[offset] = static_cast<std::uint8_t>(length >> 24);
    m_bytes[offset + 1] = static_cast<std::uint8_t>(length >> 16);
    m_bytes[offset + 2] = static_cast<std::uint8_t>(length >> 8);
    m_bytes[offset + 3] = static_cast<std::uint8_t>(length);
    std::copy(payload.begin(), payload.end(), m_bytes.begin() + offset + 4);
    m_spans.push_back({ offset, end });
    return platform::Ok {};
}

}
