/*
 * Checks the pasteboard from two sides: one item holding text, an image and private bytes under
 * several types, and the single-value setters that each replace the whole contents. Every change
 * raises the change count and calls the change handler once. An image stored as an object can also
 * be read back as encoded bytes.
 */
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/services/Pasteboard.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Builds a 4 by 4 image filled opaque red, so any pixel inside it, such as (2, 2), reads as pure
// red.
std::shared_ptr<const Image> redSquare()
{
    auto context = BitmapContext::createForImage({ 4, 4 });
    context->setFillColor(Color::redColor());
    context->fillRect(Rect(0, 0, 4, 4));
    return context->makeUIImage();
}

}

TEST(Pasteboard, ItemCarriesSeveralRepresentations)
{
    Pasteboard pasteboard;
    long before = pasteboard.changeCount();
    auto image = redSquare();
    // One call stores one item with three representations, so the change count rises by exactly
    // one and the item count is one.
    pasteboard.setItems({ PasteboardItem { { kPasteboardTypeUTF8PlainText, std::string("a sketch") }, { kPasteboardTypePNG, image },
        { "com.example.private", Data { 1, 2, 3 } } } });
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    EXPECT_EQ(pasteboard.numberOfItems(), 1u);
    EXPECT_EQ(pasteboard.string(), "a sketch");
    EXPECT_EQ(pasteboard.image(), image);
    EXPECT_EQ(pasteboard.dataForPasteboardType("com.example.private"), (Data { 1, 2, 3 }));
    // Only PNG was stored, yet a JPEG request is reported as present, so the image representation
    // answers for other image types too.
    EXPECT_TRUE(pasteboard.containsPasteboardTypes({ kPasteboardTypeJPEG }));
    // No URL was stored, and the text is not taken for one.
    EXPECT_FALSE(pasteboard.containsPasteboardTypes({ kPasteboardTypeURL }));

    // The image asked for as bytes comes encoded, and decodes back to the same pixels.
    auto png = pasteboard.dataForPasteboardType(kPasteboardTypePNG);
    ASSERT_TRUE(png);
    auto decoded = Image::decode(*png);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ((*decoded)->bitmap()->pixelAt(2, 2), (RGBA8 { 255, 0, 0, 255 }));
    // Text asked for as bytes comes back as its UTF-8 characters, with no terminator or prefix.
    auto text = pasteboard.dataForPasteboardType(kPasteboardTypeUTF8PlainText);
    EXPECT_EQ(std::string(text->begin(), text->end()), "a sketch");
}

TEST(Pasteboard, SettersReplaceTheContents)
{
    Pasteboard pasteboard;
    int changes = 0;
    // The handler is installed before any change, so it counts exactly the three setter calls
    // below.
    pasteboard.setChangeHandler([&] { ++changes; });
    pasteboard.setImage(redSquare());
    pasteboard.setString("copied text");
    // Setting a string drops the image set just before it, so the setters replace rather than add.
    EXPECT_EQ(pasteboard.image(), nullptr);
    EXPECT_EQ(pasteboard.strings(), std::vector<std::string> { "copied text" });
    pasteboard.setURL("http://example.com/a%20b");
    EXPECT_EQ(pasteboard.url(), "http://example.com/a%20b");
    EXPECT_EQ(pasteboard.string(), "http://example.com/a%20b") << "an address pastes as text too";
    EXPECT_EQ(changes, 3);
    // A fresh pasteboard holds nothing, so string() yields an empty value rather than an empty
    // string.
    EXPECT_FALSE(Pasteboard().string());
}
