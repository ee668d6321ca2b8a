#pragma once

// The avatar model file: blobs at fixed byte offsets (a 4-byte big-endian length, then
// the payload). The image blobs hold encoded pictures; one blob holds the project record,
// a byte stream of bytes, flags, little-endian 32-bit integers and short strings that
// lists the image layers, the animation groups with their points or frames, the scenarios
// and the expressions.
//
// The file comes from outside the program, so the reader trusts nothing in it: every
// blob must lie inside the file, every count must fit in what is left of the record, and
// a short or malformed record is refused with the offset and a description of the fault.
// The writer makes the same layout (the model generator and the tests use it).

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace avatar {

inline constexpr std::uint32_t kProjectRecordOffset = 76420;
// No blob of a model is larger than this; longer length words are refused unread.
inline constexpr std::uint32_t kMaxBlobLength = 16 * 1024 * 1024;

struct ModelImageRecord {
    std::uint8_t layer { 0 };
    std::string name;
    std::string Id;
    std::int32_t X { 0 };
    std::int32_t Y { 0 };
    bool fixed { false };
};

struct ModelPointRecord {
    std::int32_t Role { 0 };
    std::int32_t X { 0 };
    std::int32_t Y { 0 };
    std::int32_t A { 0 };
    std::int32_t B { 0 };
    std::int32_t Sigma { 0 };
    bool isAlways { false };
};

struct ModelFrameRecord {
    std::int32_t X { 0 };
    std::int32_t Y { 0 };
    std::string Id;
    std::int32_t Delay { 0 };
    bool Relative { false };
};

struct ModelGroupRecord {
    std::int32_t uuId { 0 };
    std::string name;
    std::int32_t Role { 0 };
    std::int32_t LearnRate { 0 };
    std::int32_t LearnAccseleration { 0 };
    std::int32_t NIteration { 0 };
    std::int32_t duration { 0 };
    bool Reverse { false };
    bool UnRemove { false };
    bool MoveImg { false };
    std::int32_t connectX { 0 };
    std::int32_t connectY { 0 };
    std::int32_t Delay { 0 };
    std::vector<ModelPointRecord> points; // Roles 0 and 2
    std::vector<ModelFrameRecord> frames; // Roles 1 and 3
};

struct ModelScenarioEntry {
    std::int32_t uuId { 0 };
    std::int32_t grouptype { 0 };
    std::int32_t delay { 0 };
};

struct ModelScenarioRecord {
    std::string name;
    std::int32_t UUID { 0 };
    std::int32_t MinTime { 0 };
    std::vector<ModelScenarioEntry> entries;
};

struct ModelExpressionRecord {
    std::string name;
    std::int32_t uuId { 0 };
    std::vector<std::int32_t> groups;
};

struct ModelProjectRecord {
    std::string projectName;
    std::int32_t unusedNumber { 0 };
    std::string unusedText;
    std::vector<ModelImageRecord> images;
    std::vector<ModelGroupRecord> groups;
    std::vector<ModelScenarioRecord> scenarios;
    std::vector<ModelExpressionRecord> expressions;
};

// The outcome of reading a project record: the record when `ok`, else the offset into
// the record where reading stopped and what was wrong there.
struct ProjectRecordParse {
    ModelProjectRecord record;
    bool ok { false };
    std::size_t offset { 0 };
    std::string description;
};

ProjectRecordParse parseProjectRecord(const platform::Data& payload);
platform::Data serializeProjectRecord(const ModelProjectRecord& record);

// The blob offset of an image by its name, for a model name: the first matching prefix
// wins; unknown models read every image from offset 0.
std::uint32_t imageBlobOffset(std::string_view modelName, std::string_view imageName);

// The payload of the blob at `offset` in the file at `path`.
platform::Result<platform::Data> readBlob(const std::string& path, std::uint32_t offset);
// The payload of the blob at `offset` in bytes already read.
platform::Result<platform::Data> blobAt(const platform::Data& file, std::uint32_t offset);

// Builds a model file in memory: blobs placed at their offsets, gaps filled with zeros.
// A blob that would overlap the next one already placed is refused.
class ModelFileBuilder {
public:
    platform::Result<void> place(std::uint32_t offset, const platform::Data& payload);
    const platform::Data& bytes() const { return m_bytes; }

private:
    struct Span {
        std::uint32_t begin;
        std::uint32_t end;
    };
    platform::Data m_bytes;
    std::vector<Span> m_spans;
};

}
