// MP3 streams from anywhere, fed to the file-stream parser in pieces whose sizes come from
// the input. The property listener reads the format and may feed more bytes or close the
// stream from inside its callback; every packet handed out must be a whole frame that
// lies inside the bytes given.

#include "FuzzInput.h"

#include "platform/audio/AudioFileStream.h"
#include "platform/audio/MpegFrameHeader.h"

#include <cstdlib>

using namespace platform::audio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    std::uint8_t mode = input.byte();
    std::uint8_t pieceSeed = input.byte();
    std::string_view stream = input.rest();

    // Every offset of the input as a lone header, too.
    for (std::size_t i = 0; i + 4 <= std::min<std::size_t>(stream.size(), 64); ++i) {
        auto header = MpegFrameHeader::parse(reinterpret_cast<const std::uint8_t*>(stream.data()) + i, 4);
        if (header && (header->frameLength() > kMaxMpegFrameLength || header->frameLength() < 4))
            std::abort();
    }

    std::unique_ptr<AudioFileStream> parser;
    std::string_view extra = stream.substr(0, std::min<std::size_t>(stream.size(), 3000));
    auto listener = [&](AudioFileStream& s, FourCharCode property) {
        AudioStreamBasicDescription format;
        if (property == kAudioFileStreamProperty_ReadyToProducePackets && s.dataFormat(format) != noErr)
            std::abort();
        if (mode & 1)
            s.parseBytes(extra.data(), extra.size());
        if (mode & 2)
            s.close();
    };
    auto packets
        = [&](std::uint32_t numberBytes, std::uint32_t numberPackets, const void* bytes, const AudioStreamPacketDescription* descriptions) {
              const auto* base = static_cast<const std::uint8_t*>(bytes);
              for (std::uint32_t i = 0; i < numberPackets; ++i) {
                  const auto& d = descriptions[i];
                  if (d.mStartOffset < 0 || std::uint64_t(d.mStartOffset) + d.mDataByteSize > numberBytes)
                      std::abort();
                  auto header = MpegFrameHeader::parse(base + d.mStartOffset, d.mDataByteSize);
                  if (!header || header->frameLength() != d.mDataByteSize)
                      std::abort();
              }
          };
    if (AudioFileStream::open(kAudioFileMP3Type, listener, packets, parser) != noErr)
        std::abort();

    std::size_t offset = 0;
    std::size_t piece = std::size_t(pieceSeed) * 7 + 1;
    while (offset < stream.size()) {
        std::size_t length = std::min(piece, stream.size() - offset);
        std::uint32_t flags = (mode & 4) && offset ? kAudioFileStreamParseFlag_Discontinuity : 0;
        if (parser->parseBytes(stream.data() + offset, length, flags) != noErr)
            break;
        offset += length;
        piece = piece * 3 % 4099 + 1;
    }
    parser->maximumPacketSize();
    parser->close();
    return 0;
}
