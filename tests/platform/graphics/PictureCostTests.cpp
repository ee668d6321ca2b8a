// What a picture from outside may cost beyond its size: a progressive JPEG may repeat its
// scans until a small file costs minutes, and a page or a library may ask for hundreds of
// pictures at once. Scans and decoding time are bounded, and pictures are decoded by a
// few workers with a bounded queue.

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/PictureDecoding.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <jpeglib.h>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// A progressive JPEG of `size` x `size`: with the library's usual progression (ten
// scans), or with every coefficient of every component in scans of its own, refined bit by
// bit: 1 + 3 x 63 x 3 = 568 scans, all of them valid.
Data progressiveJPEG(int size, bool manyScans)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(size);
    info.image_height = static_cast<JDIMENSION>(size);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    std::vector<jpeg_scan_info> script;
    if (manyScans) {
        jpeg_scan_info dc {};
        dc.comps_in_scan = 3;
        dc.component_index[1] = 1;
        dc.component_index[2] = 2;
        script.push_back(dc);
        for (int component = 0; component < 3; ++component) {
            for (int k = 1; k < DCTSIZE2; ++k) {
                for (int bit = 2; bit >= 0; --bit) {
                    jpeg_scan_info ac {};
                    ac.comps_in_scan = 1;
                    ac.component_index[0] = component;
                    ac.Ss = ac.Se = k;
                    ac.Ah = bit == 2 ? 0 : bit + 1;
                    ac.Al = bit;
                    script.push_back(ac);
                }
            }
        }
        info.scan_info = script.data();
        info.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(size) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < size; ++x) {
            row[static_cast<std::size_t>(x) * 3] = static_cast<JSAMPLE>(x * 255 / size);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<JSAMPLE>(info.next_scanline * 255 / info.image_height);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<JSAMPLE>((x ^ info.next_scanline) & 0xFF);
        }
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Data bytes(buffer, buffer + length);
    std::free(buffer);
    return bytes;
}

}

TEST(PictureCost, AJPEGOfManyScansIsRefusedAndAnOrdinaryProgressiveOneIsNot)
{
    const Data many = progressiveJPEG(32, true);
    for (PictureUse use : { PictureUse::Icon, PictureUse::Page }) {
        auto refused = Image::decode(many, 1, use);
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().localizedDescription().find("too many scans"), std::string::npos)
            << refused.error().localizedDescription();
    }
    auto usual = Image::decode(progressiveJPEG(32, false), 1, PictureUse::Icon);
    ASSERT_TRUE(usual.ok()) << usual.error().localizedDescription();
    EXPECT_EQ(usual.value()->pixelWidth(), 32);
}

TEST(PictureCost, AJPEGDecodeThatRunsOutOfTimeIsGivenUp)
{
    auto context = BitmapContext::createForImage(Size { 64, 64 }, true);
    context->setFillColor(Color::blueColor());
    context->fillRect(Rect(0, 0, 64, 64));
    auto jpeg = context->makeUIImage()->jpegData(0.8);
    ASSERT_TRUE(jpeg.ok());
    EXPECT_TRUE(codecs::decodeJPEG(*jpeg, 1 << 20).ok());
    auto late = codecs::decodeJPEG(*jpeg, 1 << 20, 0);
    ASSERT_FALSE(late.ok());
    EXPECT_NE(late.error().localizedDescription().find("took too long"), std::string::npos) << late.error().localizedDescription();
}

// However many pictures are asked for, at most kWorkers decode at once, at most
// kMostWaiting wait, and what comes beyond that is refused at once.
TEST(PictureCost, PicturesAreDecodedByAFewWorkersWithABoundedQueue)
{
    std::atomic<bool> release { false };
    std::atomic<int> running { 0 };
    std::atomic<int> mostAtOnce { 0 };
    std::atomic<int> ran { 0 };
    auto job = [&] {
        const int now = ++running;
        int seen = mostAtOnce.load();
        while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) { }
        while (!release.load())
            std::this_thread::yield();
        --running;
        ++ran;
    };
    const int fits = PictureDecoding::kWorkers + static_cast<int>(PictureDecoding::kMostWaiting);
    for (int i = 0; i < PictureDecoding::kWorkers; ++i)
        ASSERT_TRUE(PictureDecoding::submit(job));
    ASSERT_TRUE(testsupport::runUntil([&] { return running.load() == PictureDecoding::kWorkers; }));
    for (int i = PictureDecoding::kWorkers; i < fits; ++i)
        ASSERT_TRUE(PictureDecoding::submit(job)) << i;
    EXPECT_FALSE(PictureDecoding::submit(job)) << "the queue is full";

    // A picture asked for now is answered at once, with nothing.
    bool answered = false;
    std::shared_ptr<Image> picture = Image::withBitmap(BitmapContext::createForImage(Size { 2, 2 }, true)->makeImage());
    auto guard = std::make_shared<int>(0);
    Image::decodeElsewhere(Data { 'x' }, PictureUse::Page, guard, [&](std::shared_ptr<Image> decoded) {
        answered = true;
        picture = std::move(decoded);
    });
    ASSERT_TRUE(testsupport::runUntil([&] { return answered; }));
    EXPECT_EQ(picture, nullptr);

    release = true;
    ASSERT_TRUE(testsupport::runUntil([&] { return ran.load() == fits; }));
    EXPECT_EQ(mostAtOnce.load(), PictureDecoding::kWorkers);
}
