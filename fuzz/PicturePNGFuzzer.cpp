// PNG pictures from pages, site icons and the clipboard, through their decoder alone.

#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const platform::Data bytes(data, data + size);
    fuzz::decodeAndWriteAgain(platform::codecs::decodePNG(bytes, fuzz::kPictureFuzzPixels));
    return 0;
}
