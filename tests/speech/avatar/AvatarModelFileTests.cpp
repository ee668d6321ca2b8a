/*
 * Tests the avatar model file reader: a project record serialized and parsed back, flag bytes,
 * refusal of every truncated or over-counting record with the offset where reading stopped,
 * per-model image offsets, and placement and reading of length-prefixed blobs. sameRecord compares
 * records by their serialized bytes, so equality covers every field the serializer writes.
 */
#include "TinyAvatarModel.h"

#include "speech/avatar/AvatarModelFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace avatar;
using platform::Data;

namespace {

bool sameRecord(const ModelProjectRecord& a, const ModelProjectRecord& b)
{
    return serializeProjectRecord(a) == serializeProjectRecord(b);
}

}

TEST(AvatarModelFile, ProjectRecordRoundTripsEveryItemKind)
{
    ModelProjectRecord record = avatartest::tinyRecord();
    ModelGroupRecord rotation;
    rotation.uuId = 77;
    rotation.name = "rotation without items";
    rotation.Role = 4; // reads no points and no frames: the next group follows directly
    record.groups.insert(record.groups.begin() + 1, rotation);
    // A negative duration on the last group must survive the round trip too.
    record.groups.back().duration = -7;

    Data bytes = serializeProjectRecord(record);
    bytes.push_back(0xAB); // bytes after the expressions are not read
    ProjectRecordParse parse = parseProjectRecord(bytes);
    ASSERT_TRUE(parse.ok) << parse.description;
    // The parse ends exactly where the record ends, leaving the appended byte unread.
    EXPECT_EQ(parse.offset, bytes.size() - 1);
    EXPECT_TRUE(sameRecord(parse.record, record));
    // The item-less group at index 1 did not swallow the following group's bytes: the tiny
    // record's second group is intact at index 2.
    EXPECT_EQ(parse.record.groups[1].name, "rotation without items");
    EXPECT_EQ(parse.record.groups[2].name, "ivro_rEyeRight");
}

TEST(AvatarModelFile, FlagBytesOtherThanOneReadAsFalse)
{
    ModelProjectRecord record;
    record.images.push_back({ 2, "face", "Face", 1, 2, true });
    Data bytes = serializeProjectRecord(record);
    // The image's flag comes just before the three empty counts that close the record.
    const std::size_t flagAt = bytes.size() - 12 - 1;
    ASSERT_EQ(bytes[flagAt], 1);
    bytes[flagAt] = 2;
    auto parse = parseProjectRecord(bytes);
    ASSERT_TRUE(parse.ok);
    EXPECT_FALSE(parse.record.images[0].fixed);
}

TEST(AvatarModelFile, EveryTruncationIsRefusedWithItsOffset)
{
    const Data whole = serializeProjectRecord(avatartest::tinyRecord());
    // Every prefix from empty up to one byte short must fail, and the reported offset stays within
    // the bytes given.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        Data cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        auto parse = parseProjectRecord(cut);
        ASSERT_FALSE(parse.ok) << "cut at " << length;
        EXPECT_LE(parse.offset, length);
        EXPECT_FALSE(parse.description.empty());
    }
}

TEST(AvatarModelFile, CountsBeyondTheRecordAreRefusedBeforeReading)
{
    // A record whose image count claims far more images than bytes remain.
    ModelProjectRecord record;
    record.projectName = "p";
    Data bytes = serializeProjectRecord(record);
    // The image count's four bytes start at offset 7 and are written little-endian below.
    const std::size_t imageCountAt = 1 + 1 + 4 + 1;
    ASSERT_EQ(bytes[imageCountAt], 0);
    // Even a count of 2 is refused because fewer bytes remain than two images need, and each
    // refusal reports the count's own offset.
    for (std::uint32_t bad : { 0x7FFFFFFFu, 1000u, 2u }) {
        Data changed = bytes;
        for (int i = 0; i < 4; ++i)
            changed[imageCountAt + i] = static_cast<std::uint8_t>(bad >> (8 * i));
        auto parse = parseProjectRecord(changed);
        EXPECT_FALSE(parse.ok) << bad;
        EXPECT_EQ(parse.offset, imageCountAt) << bad;
    }

    // A frame group may not have more frames than a group can step through.
    ModelProjectRecord many = avatartest::tinyRecord();
    // 21 copies of the first frame, and the description must name the limit it breaks.
    many.groups[0].frames.assign(21, many.groups[0].frames[0]);
    auto parse = parseProjectRecord(serializeProjectRecord(many));
    EXPECT_FALSE(parse.ok);
    EXPECT_NE(parse.description.find("limit"), std::string::npos);
}

TEST(AvatarModelFile, ImageBlobOffsetsByModelAndName)
{
    struct Row {
        const char* model;
        const char* image;
        std::uint32_t offset;
    } rows[] = {
        { "ivro", "ivro_upperteeth", 0 },
        { "ivro", "ivro_righteye_2", 464 },
        { "ivro", "ivro_neck", 3000 },
        { "ivro", "ivro_lowerteeth", 41674 },
        { "ivro", "ivro_lefteye", 43219 },
        { "ivro", "ivro_face", 45763 },
        { "ivroNL", "ivro_neck", 2963 },
        { "ivroNL", "ivro_lowerteeth", 73291 },
        { "ivroNL", "ivro_lefteye", 74501 },
        { "ivroNL", "anything", 133584 },
        { "other", "ivro_neck", 0 },
        { "other", "face", 0 },
    };
    // ivroNL uses other offsets for the same image names, any name it does not know gets 133584,
    // and an unknown model gives 0.
    for (const auto& row : rows)
        EXPECT_EQ(imageBlobOffset(row.model, row.image), row.offset) << row.model << " " << row.image;
}

TEST(AvatarModelFile, BlobsMustLieInsideTheFile)
{
    // place puts a blob at an absolute offset and refuses one whose bytes would overlap an earlier
    // blob.
    ModelFileBuilder builder;
    ASSERT_TRUE(builder.place(10, Data { 1, 2, 3 }));
    EXPECT_FALSE(builder.place(12, Data { 9 })); // overlaps the first blob
    Data file = builder.bytes();
    // Reading at 10 returns exactly the three payload bytes placed there.
    auto blob = blobAt(file, 10);
    ASSERT_TRUE(blob);
    EXPECT_EQ(*blob, (Data { 1, 2, 3 }));
    EXPECT_FALSE(blobAt(file, 11)); // a length word that runs past the end
    EXPECT_FALSE(blobAt(file, 100)); // no length word at all
    file.pop_back();
    EXPECT_FALSE(blobAt(file, 10)); // a payload cut short

    // readBlob reads the same layout from a file, so the shortened file fails, as does a missing
    // path.
    std::string path = avatartest::writeModel(file, "short.bin");
    EXPECT_FALSE(readBlob(path, 10));
    EXPECT_FALSE(readBlob(path + ".missing", 0));
}
