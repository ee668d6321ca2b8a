// Every picture the code asks the bundle for by name is there: the names are read from the
// sources themselves, so a new name without its picture fails here rather than as an empty
// place in the window.

#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace platform;

namespace {

// Names in the sources that are not bundle pictures: files the application writes itself,
// the pasteboard's type name and the example of a comment.
const std::set<std::string> kNotBundlePictures { "thumbnail.png", "background.png", "public.png", "name@2x.png" };

bool isNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '~' || c == '@' || c == '.';
}

// Every string literal of the sources that ends in ".png".
std::set<std::string> pictureNamesInSources()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TELLORA_RESOURCES_DIR "/../src")) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        std::ifstream in(entry.path());
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t end = source.find(".png\""); end != std::string::npos; end = source.find(".png\"", end + 1)) {
            std::size_t start = end;
            while (start > 0 && isNameCharacter(source[start - 1]))
                --start;
            if (start == 0 || source[start - 1] != '"' || start == end)
                continue;
            const std::string name = source.substr(start, end + 4 - start);
            if (!kNotBundlePictures.contains(name))
                names.insert(name);
        }
    }
    return names;
}

}

TEST(BundlePictures, EveryPictureNamedInTheCodeIsInTheBundle)
{
    const auto names = pictureNamesInSources();
    // The scan itself works: pictures of every area are among the names.
    for (const char* known :
        { "aboutTellora.png", "scribelBkg.png", "thumbborder.png", "soundbar_mono.png", "shareWithBkg.png", "toast-box.png" })
        EXPECT_TRUE(names.contains(known)) << known;
    for (const auto& name : names) {
        auto picture = Image::named(name);
        ASSERT_TRUE(picture) << name << " is named in the code but missing from the bundle";
        EXPECT_GT(picture->size().width, 0) << name;
        EXPECT_GT(picture->size().height, 0) << name;
    }
}
