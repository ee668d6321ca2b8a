/*
 * Decodes PNG, JPEG and GIF bytes into premultiplied ARGB32 BitmapImages, and encodes bitmaps as
 * PNG or JPEG, using libpng's simplified API, libjpeg and giflib. Each decoder checks the declared
 * size against kMaxSide and a pixel budget before it allocates a raster. It then reads
 * unpremultiplied RGBA rows and hands them to fromRGBA, which converts them in place. In the JPEG
 * paths, library errors and the progress watchdog both longjmp back to a setjmp in the calling
 * function, which turns them into a Result error. The PixelFormat recorded with each bitmap
 * describes the file's own colours and alpha, not the raster's layout.
 */
#include "platform/graphics/ImageCodecs.h"

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <utility>

namespace platform::codecs {

namespace {

Error decodeError(const std::string& what)
{
    return Error::withDescription(what);
}

// Builds the raster from unpremultiplied RGBA rows and declares the file's own format.
// The pixels are turned into premultiplied ARGB32 where they lie: a large picture costs
// one raster, not three.
std::shared_ptr<const BitmapImage> fromRGBA(int width, int height, std::vector<std::uint8_t> rgba, PixelFormat declared)
{
    // A size that is not positive, or too few bytes for it, gives null; any extra bytes are
    // trimmed off.
    if (width <= 0 || height <= 0)
        return nullptr;
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    if (rgba.size() < size)
        return nullptr;
    rgba.resize(size);
    for (std::size_t i = 0; i < size; i += 4) {
        std::uint32_t r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        const std::uint32_t a = rgba[i + 3];
        // Premultiplies with rounding: r = 200 with a = 128 gives (25600 + 127) / 255 = 100.
        // Opaque pixels skip the arithmetic.
        if (a != 255) {
            r = (r * a + 127) / 255;
            g = (g * a + 127) / 255;
            b = (b * a + 127) / 255;
        }
        // The word is stored in native byte order, so a 32-bit read of the pixel has the alpha in
        // its top byte.
        const std::uint32_t pixel = a << 24 | r << 16 | g << 8 | b;
        std::memcpy(rgba.data() + i, &pixel, 4);
    }
    return BitmapImage::fromARGB32(width, height, declared, std::move(rgba));
}

std::vector<std::uint8_t> toRGBA(const BitmapImage& bitmap)
{
    // Reads through pixelAt, so this works for any layout the bitmap holds. It fills one packed
    // 4-byte RGBA entry per pixel, row by row.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(bitmap.width()) * bitmap.height() * 4);
    std::size_t i = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            RGBA8 p = bitmap.pixelAt(x, y);
            rgba[i++] = p.r;
            rgba[i++] = p.g;
            rgba[i++] = p.b;
            rgba[i++] = p.a;
        }
    }
    return rgba;
}

// The largest side any decoder accepts, whatever the pixel budget.
constexpr std::uint64_t kMaxSide = 32768;

bool sizeFits(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels)
{
    // Both sides must be between 1 and 32768, and their product must fit the budget. 8192 by 8192
    // exactly meets the page budget of 64 << 20 pixels; 1024 by 1024 meets the icon budget. With
    // sides this small, the product cannot overflow.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= maxPixels;
}

std::uint16_t read16(const std::uint8_t* p, bool bigEndian)
{
    // bigEndian takes the first byte as the high one, as in "MM" TIFF data; otherwise the last
    // byte is high, as in "II" data.
    return bigEndian ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t read32(const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                     : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
}

}

bool looksLikePNG(const Data& bytes)
{
    static const std::uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    // The full 8-byte PNG signature must be present.
    return bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0;
}

bool looksLikeJPEG(const Data& bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool looksLikeGIF(const Data& bytes)
{
    // Both GIF versions are accepted.
    return bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

// PNG -----------------------------------------------------------------------------------

namespace {

// Opens the picture for reading and checks its size; the caller frees `image`.
Result<PNGHeader> beginPNG(png_image& image, const Data& bytes, std::uint64_t maxPixels)
{
    // The simplified API needs a zeroed, versioned struct before begin_read.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return decodeError(std::string("Unreadable PNG data: ") + image.message);
    bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    // The header has been read, so the size is known before any pixels are allocated. On refusal
    // the image is freed here; on success the caller must free it.
    if (!sizeFits(image.width, image.height, maxPixels)) {
        png_image_free(&image);
        return decodeError("PNG size out of range");
    }
    // Alpha gives Last, colour without alpha gives NoneSkipLast, and grey without alpha gives
    // None.
    PixelFormat declared { 8, colour ? ColorSpace::RGB : ColorSpace::Grey,
        alpha ? AlphaInfo::Last : (colour ? AlphaInfo::NoneSkipLast : AlphaInfo::None) };
    return PNGHeader { static_cast<int>(image.width), static_cast<int>(image.height), declared };
}

}

Result<PNGHeader> readPNGHeader(const Data& bytes, std::uint64_t maxPixels)
{
    png_image image;
    auto header = beginPNG(image, bytes, maxPixels);
    // Frees only after success, because beginPNG has already freed the image when it refused the
    // size.
    if (header.ok())
        png_image_free(&image);
    return header;
}

Result<Decoded> decodePNG(const Data& bytes, std::uint64_t maxPixels)
{
    png_image image;
    PNGHeader header = TRY(beginPNG(image, bytes, maxPixels));
    // Asking for RGBA has libpng convert palette, grey and 16-bit input to 8-bit RGBA, so one path
    // serves every PNG. PNG_IMAGE_SIZE is then width times height times 4.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        return decodeError("Unreadable PNG data: " + message);
    }
    auto bitmap = fromRGBA(header.width, header.height, std::move(rgba), header.declared);
    if (!bitmap)
        return decodeError("Unreadable PNG data");
    // PNG carries no orientation, so the EXIF value is 1.
    return Decoded { bitmap, 1 };
}

Result<Data> encodePNG(const BitmapImage& bitmap)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width());
    image.height = static_cast<png_uint_32>(bitmap.height());
    std::vector<std::uint8_t> rgba = toRGBA(bitmap);
    std::vector<std::uint8_t> pixels;
    // Picks the narrowest libpng format that fits the bitmap. Grey with alpha becomes GA at 2
    // bytes per pixel, and an alpha-only bitmap is written as RGBA.
    bool grey = bitmap.colorSpace() == ColorSpace::Grey && bitmap.alphaInfo() != AlphaInfo::Only;
    bool alpha = bitmap.hasAlpha() || bitmap.alphaInfo() == AlphaInfo::Only;
    int channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
    image.format = grey ? (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY) : (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB);
    pixels.reserve(static_cast<std::size_t>(bitmap.width()) * bitmap.height() * channels);
    // Grey output takes the red channel of each pixel.
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        if (grey) {
            pixels.push_back(rgba[i]);
        } else {
            pixels.push_back(rgba[i]);
            pixels.push_back(rgba[i + 1]);
            pixels.push_back(rgba[i + 2]);
        }
        if (alpha)
            pixels.push_back(rgba[i + 3]);
    }
    // The first call passes a null buffer and only reports the size needed; the second call writes
    // the data and sets size to the real length, which out is trimmed to.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        return decodeError(std::string("Cannot write PNG: ") + image.message);
    Data out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        return decodeError(std::string("Cannot write PNG: ") + image.message);
    out.resize(size);
    return out;
}

// JPEG ----------------------------------------------------------------------------------

namespace {

struct JPEGErrorManager {
    // base must come first, so that the library's jpeg_error_mgr pointer can be cast back to the
    // whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which ends the process, with one that formats the message
// and jumps back to the caller's setjmp.
void jpegErrorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<JPEGErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Watches a decode as it goes: the library calls it between rows of every pass, the
// passes that read the scans included.
struct JPEGWatch {
    // base comes first, for the same cast back as in the error manager.
    jpeg_progress_mgr base;
    JPEGErrorManager* errors;
    std::chrono::steady_clock::time_point deadline;
};

// Stops a decode that goes past kMaxJPEGScans input scans or past its deadline. It uses the same
// jump as the error handler, so the caller's one cleanup path handles it.
void jpegProgress(j_common_ptr info)
{
    auto* watch = reinterpret_cast<JPEGWatch*>(info->progress);
    const char* reason = nullptr;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJPEGScans)
        reason = "too many scans";
    else if (std::chrono::steady_clock::now() > watch->deadline)
        reason = "decoding took too long";
    if (!reason)
        return;
    std::snprintf(watch->errors->message, sizeof watch->errors->message, "%s", reason);
    std::longjmp(watch->errors->jump, 1);
}

// Warnings are dropped instead of printed.
void jpegQuiet(j_common_ptr, int)
{
}

}

int exifOrientationOf(const std::uint8_t* p, std::size_t length)
{
    // Needs the 6-byte "Exif\0\0" header plus the 8-byte TIFF header, 14 bytes in all. Anything
    // malformed or out of bounds answers 1.
    if (length < 14 || std::memcmp(p, "Exif\0\0", 6) != 0)
        return 1;
    const std::uint8_t* tiff = p + 6;
    std::size_t size = length - 6;
    bool big;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big = false;
    else
        return 1;
    // Offsets are counted from the TIFF header. IFD0 starts with a 2-byte entry count, followed by
    // 12-byte entries.
    std::uint32_t ifd = read32(tiff + 4, big);
    if (ifd + 2 > size)
        return 1;
    std::uint16_t count = read16(tiff + ifd, big);
    for (std::uint16_t i = 0; i < count; ++i) {
        std::size_t entry = ifd + 2 + std::size_t(i) * 12;
        // Each entry is bounds-checked before any of its fields are read.
        if (entry + 12 > size)
            return 1;
        // Tag 0x0112 (Orientation) of type 3 (SHORT) keeps its value in the first two bytes of the
        // value field, at offset 8 of the entry.
        if (read16(tiff + entry, big) == 0x0112 && read16(tiff + entry + 2, big) == 3) {
            int value = read16(tiff + entry + 8, big);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

Result<Decoded> decodeJPEG(const Data& bytes, std::uint64_t maxPixels, double maxSeconds)
{
    jpeg_decompress_struct info;
    JPEGErrorManager errors;
    JPEGWatch watch {};
    watch.base.progress_monitor = jpegProgress;
    watch.errors = &errors;
    watch.deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(maxSeconds));
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> row;
    // Set between the jump point and a possible jump back, so kept in memory.
    volatile int orientation = 1;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegErrorExit;
    errors.base.emit_message = jpegQuiet;
    // Nothing with a destructor is created between here and the library calls that may
    // jump back, so the jump skips no cleanup.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return decodeError(std::string("Unreadable JPEG data: ") + errors.message);
    }
    jpeg_create_decompress(&info);
    info.progress = &watch.base;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // Keeps APP1 markers of up to 65535 bytes, so the EXIF orientation can be read once the header
    // has been parsed.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    // TRUE makes a stream with no image an error, which jumps to the handler.
    jpeg_read_header(&info, TRUE);
    // Checked before the decompressor starts: a progressive picture's coefficients take
    // memory in proportion to its declared size.
    if (!sizeFits(info.image_width, info.image_height, maxPixels)) {
        jpeg_destroy_decompress(&info);
        return decodeError("JPEG size out of range");
    }
    // If several APP1 markers are present, the last one decides.
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1)
            orientation = exifOrientationOf(marker->data, marker->data_length);
    }
    bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // CMYK and YCCK come out as 4-byte CMYK. Everything else, grey included, is expanded by the
    // extended RGBA colour space to 4 bytes per pixel with alpha 255.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    // The output size is checked as well, since the raster is sized from it.
    if (!sizeFits(info.output_width, info.output_height, maxPixels)) {
        jpeg_destroy_decompress(&info);
        return decodeError("JPEG size out of range");
    }
    int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    // The row holds output_components bytes per pixel, which is 4 in both cases.
    row.resize(static_cast<std::size_t>(width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        std::size_t y = info.output_scanline;
        JSAMPROW rows[1] = { row.data() };
        jpeg_read_scanlines(&info, rows, 1);
        std::uint8_t* out = rgba.data() + y * width * 4;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row.data() + static_cast<std::size_t>(x) * info.output_components;
            // Inverted CMYK: a stored C of 200 with K of 128 gives red 200 times 128 / 255 = 100.
            if (cmyk) {
                // Adobe writes CMYK inverted; the usual reading multiplies by K.
                out[x * 4] = static_cast<std::uint8_t>(p[0] * p[3] / 255);
                out[x * 4 + 1] = static_cast<std::uint8_t>(p[1] * p[3] / 255);
                out[x * 4 + 2] = static_cast<std::uint8_t>(p[2] * p[3] / 255);
                out[x * 4 + 3] = 255;
            } else {
                // The extended RGBA pixel already has alpha 255, so it is copied whole.
                std::memcpy(out + x * 4, p, 4);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // The declared format is grey or RGB with no alpha, since JPEG has none.
    PixelFormat declared { 8, grey ? ColorSpace::Grey : ColorSpace::RGB, grey ? AlphaInfo::None : AlphaInfo::NoneSkipLast };
    auto bitmap = fromRGBA(width, height, std::move(rgba), declared);
    if (!bitmap)
        return decodeError("Unreadable JPEG data");
    return Decoded { bitmap, static_cast<int>(orientation) };
}

Result<Data> encodeJPEG(const BitmapImage& bitmap, int quality, int exifOrientation)
{
    jpeg_compress_struct info;
    JPEGErrorManager errors;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool grey = bitmap.colorSpace() == ColorSpace::Grey;
    // One row of 1 or 3 bytes per pixel, reused for every scanline.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap.width()) * (grey ? 1 : 3));
    // JPEG has no alpha: transparent parts come out black, as the original's encoder did.
    auto flat = bitmap.converted({ 8, bitmap.colorSpace() == ColorSpace::Grey ? ColorSpace::Grey : ColorSpace::RGB,
        bitmap.colorSpace() == ColorSpace::Grey ? AlphaInfo::None : AlphaInfo::NoneSkipLast });
    // A minimal APP1 block: the Exif header, a big-endian TIFF header with IFD0 at offset 8, a
    // count of 1, one Orientation entry of type SHORT and count 1 whose value sits in its high two
    // bytes, and a zero next-IFD offset. That makes 32 bytes.
    std::uint8_t exif[6 + 8 + 2 + 12 + 4] = { 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
        0, static_cast<std::uint8_t>(exifOrientation), 0, 0, 0, 0, 0, 0 };
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegErrorExit;
    errors.base.emit_message = jpegQuiet;
    // After a jump, the buffer that jpeg_mem_dest allocated is freed together with the compressor.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return decodeError(std::string("Cannot write JPEG: ") + errors.message);
    }
    jpeg_create_compress(&info);
    // The library allocates and grows this buffer itself, and on finish leaves buffer and size
    // describing the output.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(bitmap.width());
    info.image_height = static_cast<JDIMENSION>(bitmap.height());
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    // Quality is clamped to 1 to 100; TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    // Written after start_compress, which emits the start of the file, so the marker follows it.
    // An Up picture gets no EXIF block.
    if (exifOrientation != 1)
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
    while (info.next_scanline < info.image_height) {
        int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < bitmap.width(); ++x) {
            // Reads from flat, whose alpha has been dropped.
            RGBA8 p = flat->pixelAt(x, y);
            if (grey) {
                row[x] = p.r;
            } else {
                row[x * 3] = p.r;
                row[x * 3 + 1] = p.g;
                row[x * 3 + 2] = p.b;
            }
        }
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Data out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// GIF -----------------------------------------------------------------------------------

namespace {

struct GIFReader {
    const Data* bytes;
    std::size_t offset;
};

// Feeds giflib from memory: copies at most the requested length, fewer at the end of the data, and
// advances the offset. A short count lets giflib notice a truncated file.
int readGIF(GifFileType* gif, GifByteType* buffer, int length)
{
    auto* reader = static_cast<GIFReader*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), reader->bytes->size() - reader->offset);
    // An empty picture has no bytes to point at; a copy of nothing must not be handed one.
    if (n > 0)
        std::memcpy(buffer, reader->bytes->data() + reader->offset, n);
    reader->offset += n;
    return static_cast<int>(n);
}

struct GIFCloser {
    // Closes the decoder on every return path from decodeGIF.
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

Error gifError(GifFileType* gif)
{
    const char* message = GifErrorString(gif->Error);
    // Falls back to "no image" when giflib has no message for the error code.
    return decodeError(std::string("Unreadable GIF data: ") + (message ? message : "no image"));
}

}

namespace {

// Reads the first frame, record by record, so that no frame's raster is allocated before
// its size is checked; the graphics control block before it says which colour is
// transparent.
Result<std::vector<GifPixelType>> readFirstGIFFrame(GifFileType* gif, GraphicsControlBlock& control, std::uint64_t maxPixels)
{
    // Reads records until the first image descriptor. Each extension is read to its last block so
    // the stream stays in step.
    for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != IMAGE_DESC_RECORD_TYPE;) {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return gifError(gif);
        if (type == TERMINATE_RECORD_TYPE)
            return decodeError("Unreadable GIF data: no image");
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return gifError(gif);
        // block[0] is the sub-block's length byte, and the control data follows it.
        if (code == GRAPHICS_EXT_FUNC_CODE && block)
            DGifExtensionToGCB(block[0], block + 1, &control);
        while (block) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return gifError(gif);
        }
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return gifError(gif);
    const GifImageDesc desc = gif->Image;
    // The frame's own size is checked as well as the screen's, before its index buffer is
    // allocated.
    if (desc.Width <= 0 || desc.Height <= 0
        || !sizeFits(static_cast<std::uint64_t>(desc.Width), static_cast<std::uint64_t>(desc.Height), maxPixels))
        return decodeError("GIF size out of range");
    std::vector<GifPixelType> indices(static_cast<std::size_t>(desc.Width) * desc.Height);
    // Interlaced pictures come in four passes over the rows.
    static constexpr int kPassStart[4] = { 0, 4, 2, 1 };
    // A 10-row interlaced frame is read as rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and
    // 9.
    static constexpr int kPassStep[4] = { 8, 8, 4, 2 };
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int first = desc.Interlace ? kPassStart[pass] : 0, step = desc.Interlace ? kPassStep[pass] : 1;
        for (int y = first; y < desc.Height; y += step) {
            if (DGifGetLine(gif, indices.data() + static_cast<std::size_t>(y) * desc.Width, desc.Width) == GIF_ERROR)
                return gifError(gif);
        }
    }
    return indices;
}

}

Result<Decoded> decodeGIF(const Data& bytes, std::uint64_t maxPixels)
{
    GIFReader reader { &bytes, 0 };
    int error = 0;
    // A null result means giflib could not open the stream, and error then holds its code.
    std::unique_ptr<GifFileType, GIFCloser> gif(DGifOpen(&reader, readGIF, &error));
    if (!gif)
        return decodeError(std::string("Unreadable GIF data: ") + GifErrorString(error));
    const int width = gif->SWidth, height = gif->SHeight;
    // The logical screen is the size of the output raster.
    if (width <= 0 || height <= 0 || !sizeFits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), maxPixels))
        return decodeError("GIF size out of range");
    GraphicsControlBlock control {};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    std::vector<GifPixelType> indices = TRY(readFirstGIFFrame(gif.get(), control, maxPixels));
    const GifImageDesc desc = gif->Image;
    // Uses the frame's local colour map if it has one, and otherwise the global one; with neither,
    // the picture stays fully transparent.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    // The first frame over a transparent screen.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
    bool transparent = control.TransparentColor != NO_TRANSPARENT_COLOR;
    if (map) {
        for (int y = 0; y < desc.Height; ++y) {
            int sy = desc.Top + y;
            // The frame is placed at its Left and Top offset, and any part outside the screen is
            // clipped.
            if (sy < 0 || sy >= height)
                continue;
            for (int x = 0; x < desc.Width; ++x) {
                int sx = desc.Left + x;
                if (sx < 0 || sx >= width)
                    continue;
                int index = indices[static_cast<std::size_t>(y) * desc.Width + x];
                // The transparent index, and any index beyond the map, leave their pixel clear.
                if (index == control.TransparentColor || index >= map->ColorCount)
                    continue;
                std::uint8_t* out = rgba.data() + (static_cast<std::size_t>(sy) * width + sx) * 4;
                out[0] = map->Colors[index].Red;
                out[1] = map->Colors[index].Green;
                out[2] = map->Colors[index].Blue;
                out[3] = 255;
            }
        }
    }
    // Alpha is declared only when the control block names a transparent colour.
    auto bitmap = fromRGBA(width, height, std::move(rgba), { 8, ColorSpace::RGB, transparent ? AlphaInfo::Last : AlphaInfo::NoneSkipLast });
    if (!bitmap)
        return decodeError("Unreadable GIF data");
    return Decoded { bitmap, 1 };
}

}
