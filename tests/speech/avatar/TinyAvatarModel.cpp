/*
 * Builds a small avatar model for the tests. Pictures are PNGs made from 32-bit pixel words, and a
 * project record lists the images, frame groups, point groups, scenarios and expressions.
 * tinyModelFile places each picture and the serialized record at fixed offsets in one model file.
 * writeModel stores those bytes in the temporary folder. A test takes tinyRecord(), may change it,
 * passes it to tinyModelFile, then hands the bytes to writeModel.
 */
#include "TinyAvatarModel.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"

#include <cstring>
#include <vector>

using namespace platform;
using namespace avatar;

namespace avatartest {

namespace {

// Copies the words' bytes in memory order into an ARGB32 bitmap, so each word is one pixel and
// words.size() must equal width * height.
Data png(int width, int height, const std::vector<std::uint32_t>& words)
{
    std::vector<std::uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    auto bitmap = BitmapImage::fromARGB32(width, height, PixelFormat {}, std::move(bytes));
    return *Image::withBitmap(bitmap)->pngData();
}

Data flat(int width, int height, std::uint32_t colour)
{
    // Every pixel gets the same colour; a 20 x 6 picture needs 120 words.
    return png(width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, colour));
}

Data face(int width, int height)
{
    // Columns outside 40..width-41 keep the word 0. Later tests override earlier ones, so marker
    // beats outline, outline beats hair, and hair beats skin.
    std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 40; x < width - 40; ++x) {
            std::uint32_t colour = kSkin;
            if (y >= 5 && y < 40)
                colour = kHair;
            if (x < 42 || x >= width - 42)
                colour = kOutline;
            // At the default 320 x 257 this paints a 20 x 11 marker at columns 150..169 and rows
            // 145..155. The outline then covers columns 40, 41, 278 and 279, and the hair covers
            // rows 5..39.
            if (x >= 150 && x < 170 && y >= 145 && y < 156)
                colour = kMarker;
            words[static_cast<std::size_t>(y) * width + x] = colour;
        }
    }
    return png(width, height, words);
}

// A Role 1 group with a single frame at (x, y) naming an image id; `permanent` sets UnRemove.
ModelGroupRecord frames(int uuId, std::string name, std::string id, int x, int y, bool permanent)
{
    ModelGroupRecord group;
    group.uuId = uuId;
    group.name = std::move(name);
    group.Role = 1;
    group.LearnRate = 1;
    group.NIteration = 1;
    group.UnRemove = permanent;
    group.frames.push_back({ x, y, std::move(id), 1, false });
    return group;
}

// A Role 0 group of two points: index 0 at (ax, ay), index 1 at (tx, ty).
ModelGroupRecord points(int uuId, std::string name, int ax, int ay, int tx, int ty)
{
    ModelGroupRecord group;
    group.uuId = uuId;
    group.name = std::move(name);
    group.Role = 0;
    group.LearnRate = 1;
    group.LearnAccseleration = 40;
    group.NIteration = 4;
    group.duration = 3;
    group.points = { { 0, ax, ay, 100, 100, 20, false }, { 1, tx, ty, 100, 100, 20, false } };
    return group;
}

}

ModelProjectRecord tinyRecord()
{
    ModelProjectRecord record;
    record.projectName = "ivro";
    // The second field names the blob looked up under "ivro" in tinyModelFile. The third is the id
    // the frame groups refer to.
    record.images = {
        { 0, "ivro_neck", "Neck", 0, 0, false },
        { 1, "ivro_upperteeth", "Teeth_top", 150, 175, false },
        { 1, "ivro_lefteye", "Eye_left", 100, 80, false },
        { 1, "ivro_righteye", "Eye_right", 180, 80, false },
        { 2, "ivro_face", "Face", 0, 0, false },
    };
    // The uuIds run 1 to 14. "pull" moves (160, 150) to (200, 150), 40 to the right, and
    // "viseme_5_again" repeats the points of "viseme_5_a".
    record.groups = {
        frames(1, "ivro_rEyeLeft", "Eye_left", 100, 80, true),
        frames(2, "ivro_rEyeRight", "Eye_right", 180, 80, true),
        frames(3, "eyeLeft", "Eye_left", 100, 80, false),
        frames(4, "eyeRight", "Eye_right", 180, 80, false),
        points(5, "turnUp", 160, 100, 160, 90),
        points(6, "turnDown", 160, 100, 160, 110),
        points(7, "turnRight", 160, 100, 170, 100),
        points(8, "turnLeft", 160, 100, 150, 100),
        points(9, "pull", 160, 150, 200, 150),
        points(10, "viseme_5_a", 160, 195, 160, 215),
        points(11, "viseme_7_o", 160, 195, 160, 211),
        points(12, "viseme_8_e", 160, 195, 160, 205),
        points(13, "viseme_5_again", 160, 195, 160, 215),
        points(14, "turn_down2", 160, 150, 160, 160),
    };
    // Group 9 exists, but 99 matches no group in the list above.
    record.scenarios = { { "RandomScn", 1, 0, { { 9, 0, 0 }, { 99, 0, 0 } } }, { "delays", 2, 0, { { 9, 0, 4 }, { 14, 0, 6 } } } };
    // "twice" lists group 9 two times; "dummy" lists no group.
    record.expressions = { { "twice", 50, { 9, 9 } }, { "dummy", 51, {} } };
    return record;
}

Data tinyModelFile(const ModelProjectRecord& record, int faceWidth, int faceHeight)
{
    // Each picture goes to the offset derived from the project and image name, independent of the
    // order the images appear in the record.
    ModelFileBuilder builder;
    (void)builder.place(imageBlobOffset("ivro", "ivro_upperteeth"), flat(20, 6, 0xFFFFFFFF));
    (void)builder.place(imageBlobOffset("ivro", "ivro_righteye"), flat(20, 10, 0xFFFFFFFF));
    (void)builder.place(imageBlobOffset("ivro", "ivro_neck"), flat(8, 8, 0xFF808080));
    (void)builder.place(imageBlobOffset("ivro", "ivro_lefteye"), flat(20, 10, 0xFFFFFFFF));
    (void)builder.place(imageBlobOffset("ivro", "ivro_face"), face(faceWidth, faceHeight));
    (void)builder.place(kProjectRecordOffset, serializeProjectRecord(record));
    return builder.bytes();
}

std::string writeModel(const Data& bytes, const std::string& name)
{
    // The name is joined to the temporary folder with a slash.
    std::string path = Folders::temporary() + "/" + name;
    (void)FileManager::writeData(path, bytes);
    return path;
}

}
