/*
 * Turns MP3 bytes held in memory into packets that an audio queue can play. Call setAudioData,
 * then audioDecoderStart, which parses all the bytes at once into one contiguous packet store plus
 * a description of each packet. Each audioDecoderFillBuffer then copies the next run of whole
 * packets into the queue's buffer, advancing m_currentPacket. Every other call fails while the
 * decoder is not open, and a failed start leaves it closed and empty.
 */
#include "speech/MP3Decoder.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

#include <cstring>
#include <memory>

using namespace platform::audio;

namespace {

// The cast makes a negative OSStatus print as its 32-bit pattern under %x, not as a sign-extended
// value.
void logStatus(const char* text, OSStatus status)
{
    platform::log(platform::format(text, static_cast<long long>(std::uint32_t(status))));
}

}

bool MP3Decoder::setAudioData(const platform::Data& data)
{
    // Closes any earlier parse, so audioDecoderStart must run again before the new bytes can be
    // read.
    cleanup();
    m_audioData = data;
    return true;
}

void MP3Decoder::cleanup()
{
    m_open = false;
    m_packets.clear();
    m_packets.shrink_to_fit();
    m_packetBytes.clear();
    m_packetBytes.shrink_to_fit();
    m_holdsPacketDescriptions = false;
}

bool MP3Decoder::isOpen() const
{
    if (!m_open)
        platform::log("Using audio decoder while file is not open");
    return m_open;
}

bool MP3Decoder::audioDecoderStart(int)
{
    cleanup();
    std::unique_ptr<AudioFileStream> file;
    std::vector<AudioStreamPacketDescription> packets;
    platform::Data packetBytes;
    OSStatus status = AudioFileStream::open(
        kAudioFileMP3Type, [](AudioFileStream&, FourCharCode) {},
        [&](std::uint32_t size, std::uint32_t count, const void* data, const AudioStreamPacketDescription* descriptions) {
            // Each callback's packet offsets are relative to its own chunk. Adding the bytes
            // already stored makes them offsets into packetBytes.
            const std::int64_t base = std::int64_t(packetBytes.size());
            auto bytes = static_cast<const std::uint8_t*>(data);
            packetBytes.insert(packetBytes.end(), bytes, bytes + size);
            for (std::uint32_t i = 0; i < count; ++i) {
                AudioStreamPacketDescription packet = descriptions[i];
                packet.mStartOffset += base;
                packets.push_back(packet);
            }
        },
        file);
    // All of the data goes in one call, so a file that has not produced its format by the end
    // counts as invalid.
    if (status == noErr)
        status = file->parseBytes(m_audioData.data(), m_audioData.size());
    if (status == noErr && !file->readyToProducePackets())
        status = kAudioFileStreamError_InvalidFile;
    if (status != noErr) {
        logStatus("Unable to open audio file: 0x%x", status);
        return false;
    }
    // A packet size of 0 would divide by zero below: such bytes hold no sound.
    std::uint32_t maxPacketSize = file->maximumPacketSize();
    // This test uses the limit left by earlier starts, which begins as kMaxBufferSize. A packet
    // larger than that could never fit a buffer.
    if (maxPacketSize == 0 || maxPacketSize > m_maxBufferSize) {
        logStatus("Unable to get audio file max packet size: 0x%x", kAudioFileStreamError_InvalidFile);
        return false;
    }
    status = file->dataFormat(m_format);
    if (status == noErr && !(m_format.mSampleRate > 0))
        status = kAudioFileStreamError_UnsupportedDataFormat;
    if (status != noErr) {
        logStatus("Unable to get audio file data format: 0x%x", status);
        return false;
    }
    // Every packet must lie inside the bytes.
    for (const auto& packet : packets) {
        if (packet.mStartOffset < 0 || std::uint64_t(packet.mStartOffset) + packet.mDataByteSize > packetBytes.size()) {
            logStatus("Unable to open audio file: 0x%x", kAudioFileStreamError_InvalidFile);
            return false;
        }
    }
    // For example, a maximum packet of 1441 bytes gives 16384 / 1441 = 11 packets per fill.
    m_maxBufferSize = kMaxBufferSize;
    m_maxPacketsToRead = m_maxBufferSize / maxPacketSize;
    // A zero byte or frame count per packet means packets vary in size, so each fill must describe
    // them.
    m_holdsPacketDescriptions = !(m_format.mBytesPerPacket && m_format.mFramesPerPacket);
    // State is committed only here, after every check has passed.
    m_packets = std::move(packets);
    m_packetBytes = std::move(packetBytes);
    m_currentPacket = 0;
    m_open = true;
    return true;
}

bool MP3Decoder::audioDecoderStop()
{
    cleanup();
    return true;
}

bool MP3Decoder::audioDecoderGetStreamFormat(AudioStreamBasicDescription& format)
{
    if (!isOpen())
        return false;
    format = m_format;
    return true;
}

std::optional<std::vector<std::uint8_t>> MP3Decoder::audioDecoderGetMagicCookie()
{
    if (!isOpen())
        return std::nullopt;
    // MP3 carries no magic cookie.
    return std::vector<std::uint8_t> {};
}

bool MP3Decoder::audioDecoderFillBuffer(
    AudioQueueBuffer& buffer, std::uint32_t& packetsRead, std::vector<AudioStreamPacketDescription>& packetDesc)
{
    packetsRead = 0;
    packetDesc.clear();
    buffer.mAudioDataByteSize = 0;
    if (!isOpen())
        return false;
    // Without enough storage, the memcpy below would write past the buffer.
    if (buffer.storage.size() < buffer.mAudioDataBytesCapacity) {
        logStatus("Reading from the audio file failed: 0x%x", kAudioParamError);
        return false;
    }
    std::uint32_t filled = 0;
    while (packetsRead < m_maxPacketsToRead && m_currentPacket < std::int64_t(m_packets.size())) {
        const auto& packet = m_packets[std::size_t(m_currentPacket)];
        // Only whole packets are copied. The first one that would overflow waits for the next
        // fill.
        if (filled + packet.mDataByteSize > buffer.mAudioDataBytesCapacity)
            break;
        std::memcpy(buffer.storage.data() + filled, m_packetBytes.data() + packet.mStartOffset, packet.mDataByteSize);
        if (m_holdsPacketDescriptions)
            packetDesc.push_back({ filled, packet.mVariableFramesInPacket, packet.mDataByteSize });
        filled += packet.mDataByteSize;
        ++packetsRead;
        ++m_currentPacket;
    }
    // At the end of the packets this still returns true, with packetsRead and the byte size both
    // 0.
    buffer.mAudioDataByteSize = filled;
    m_packetsRead = packetsRead;
    return true;
}
