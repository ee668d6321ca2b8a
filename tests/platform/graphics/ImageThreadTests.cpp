#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// A picture decoded when drawn and first drawn on several threads at once (the start-up
// thread decodes the launch picture while the window may already paint it): it is decoded
// once, and every thread sees the finished pixels.
TEST(ImageThreads, FirstDrawnOnSeveralThreadsAtOnceItIsDecodedOnce)
{
    const Size size { 64, 48 };
    auto context = BitmapContext::createForImage(size, true);
    ASSERT_NE(context, nullptr);
    context->setFillColor(Color::redColor());
    context->fillRect(Rect(0, 0, size.width, size.height));
    auto png = context->makeUIImage()->pngData();
    ASSERT_TRUE(png.ok());
    auto picture = Image::decodeWhenDrawn(*png);
    ASSERT_TRUE(picture.ok());
    const std::shared_ptr<Image>& shared = *picture;

    constexpr std::size_t kThreads = 4;
    std::array<const BitmapImage*, kThreads> seen {};
    std::array<int, kThreads> opaque {};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            opaque[i] = i % 2 ? shared->isOpaque() : -1;
            seen[i] = shared->bitmap().get();
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < kThreads; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(opaque[i], i % 2 ? 1 : -1);
    }
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0]->pixelAt(10, 10).r, 255);
    EXPECT_EQ(seen[0]->pixelAt(10, 10).a, 255);
}

}
