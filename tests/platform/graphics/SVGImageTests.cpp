/*
 * Tests that loadSVGImage renders a document at the asked point size and pixel density, that
 * tintedImage recolours it while keeping its coverage, and that broken, missing or zero-sized
 * requests fail. They also test that IconTheme finds icons by name under XDG_DATA_HOME, prefers
 * symbolic ones and rejects names or themes that step outside the theme folder. writeFile creates
 * the folder and writes one file into it.
 */
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/graphics/IconTheme.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/SVGImage.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;

namespace {

// A 10 x 10 document: a red square on its left half, nothing on the right.
constexpr const char* kHalfRed = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
<rect x="0" y="0" width="5" height="10" fill="#ff0000"/></svg>)";

// The folder may already exist, so its result is ignored; a failed write is reported but the path
// is still returned.
std::string writeFile(const std::string& folder, const std::string& name, const std::string& text)
{
    (void)FileManager::createDirectory(folder, Intermediates::Create);
    std::string path = folder + "/" + name;
    EXPECT_TRUE(FileManager::writeData(path, text).ok());
    return path;
}

}

TEST(SVGImage, DrawsAtTheSizeAndDensityAskedForAndTintsKeepingCoverage)
{
    std::string path = writeFile(Folders::temporary(), "half.svg", kHalfRed);
    // 20 x 20 points at density 2 gives 40 pixels across, so document x 0 to 5 covers pixels 0 to
    // 19; pixel 5 is red and pixel 35 is empty.
    auto image = loadSVGImage(path, Size { 20, 20 }, 2);
    ASSERT_TRUE(image.ok()) << image.error().localizedDescription();
    EXPECT_EQ(image.value()->pixelWidth(), 40);
    EXPECT_EQ(image.value()->size(), (Size { 20, 20 }));
    EXPECT_EQ(image.value()->bitmap()->pixelAt(5, 20), (RGBA8 { 255, 0, 0, 255 }));
    EXPECT_EQ(image.value()->bitmap()->pixelAt(35, 20).a, 0);

    // A half-transparent blue tint turns covered pixels blue with alpha near 255 x 0.5 = 128 and
    // leaves uncovered ones transparent.
    auto tinted = tintedImage(*image.value(), Color::rgb(0, 0, 1, 0.5));
    auto pixel = tinted->bitmap()->pixelAt(5, 20);
    EXPECT_EQ(pixel.b, 255);
    EXPECT_EQ(pixel.r, 0);
    EXPECT_NEAR(pixel.a, 128, 1);
    EXPECT_EQ(tinted->bitmap()->pixelAt(35, 20).a, 0);
}

TEST(SVGImage, BrokenMissingOrUnsizedPicturesAreErrors)
{
    // The rect element is never closed.
    std::string broken = writeFile(Folders::temporary(), "broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
    EXPECT_FALSE(loadSVGImage(broken, Size { 10, 10 }).ok());
    EXPECT_FALSE(loadSVGImage(Folders::temporary() + "/missing.svg", Size { 10, 10 }).ok());
    std::string fine = writeFile(Folders::temporary(), "fine.svg", kHalfRed);
    // A zero width is refused even for a valid file.
    EXPECT_FALSE(loadSVGImage(fine, Size { 0, 10 }).ok());
}

TEST(IconTheme, FindsIconsByNameInTheDataFoldersSymbolicFirstAndNothingOutsideTheTheme)
{
    // A theme of our own in a data folder of its own.
    std::string data = Folders::temporary() + "/icon-data";
    std::string actions = data + "/icons/Adwaita/scalable/actions";
    writeFile(actions, "go-previous-symbolic.svg", kHalfRed);
    writeFile(actions, "go-previous.svg", kHalfRed);
    writeFile(actions, "only-full.svg", kHalfRed);
    // This file lies in the icons folder but outside any theme, as the target of the traversal
    // names below.
    writeFile(data + "/icons", "secret.svg", kHalfRed);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);

    // Both forms exist and the symbolic one wins; only-full falls back to the full icon.
    EXPECT_EQ(IconTheme::pathForIcon("go-previous"), actions + "/go-previous-symbolic.svg");
    EXPECT_EQ(IconTheme::pathForIcon("only-full"), actions + "/only-full.svg");
    EXPECT_FALSE(IconTheme::pathForIcon("no-such-icon-anywhere"));
    // Parent steps, an empty name and a slash are all refused.
    for (const char* name : { "../../secret", "", "..", "a/b" })
        EXPECT_FALSE(IconTheme::pathForIcon(name)) << name;
    EXPECT_FALSE(IconTheme::pathForIcon("go-previous", "../Adwaita"));

    // The red half of the icon comes out opaque white after tinting.
    auto icon = IconTheme::image("only-full", Size { 16, 16 }, Color::white());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), (Size { 16, 16 }));
    EXPECT_EQ(icon->bitmap()->pixelAt(2, 16), (RGBA8 { 255, 255, 255, 255 }));
    EXPECT_FALSE(IconTheme::image("no-such-icon-anywhere", Size { 16, 16 }, Color::white()));
    ::unsetenv("XDG_DATA_HOME");
}
