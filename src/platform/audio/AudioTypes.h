#pragma once

// The value types and status codes of the audio stand-in. Audio calls answer a status
// (0 for success, otherwise a four-character code or a small negative number), as the
// device's audio services did, so that the system's own logging of "call err code" lines
// keeps its meaning.

#include <cstdint>
#include <string>

namespace platform::audio {

using OSStatus = std::int32_t;
using FourCharCode = std::uint32_t;

constexpr FourCharCode fourCC(const char (&code)[5])
{
    return (FourCharCode(std::uint8_t(code[0])) << 24) | (FourCharCode(std::uint8_t(code[1])) << 16)
        | (FourCharCode(std::uint8_t(code[2])) << 8) | FourCharCode(std::uint8_t(code[3]));
}

// The four bytes of a code as characters, most significant first ("dta?"). Bytes that are
// not printable show as '?'.
std::string fourCCText(std::uint32_t code);

// "<what> err <code as four characters> <code as number>": the one line the system logs
// for a failing audio call.
std::string statusLine(const char* what, OSStatus status);

inline constexpr OSStatus noErr = 0;
// General
inline constexpr OSStatus kAudioParamError = -50;
inline constexpr OSStatus kAudioMemFullError = -108;
// File stream parser
inline constexpr OSStatus kAudioFileStreamError_UnsupportedFileType = OSStatus(fourCC("typ?"));
inline constexpr OSStatus kAudioFileStreamError_UnsupportedDataFormat = OSStatus(fourCC("fmt?"));
inline constexpr OSStatus kAudioFileStreamError_UnsupportedProperty = OSStatus(fourCC("pty?"));
inline constexpr OSStatus kAudioFileStreamError_InvalidFile = OSStatus(fourCC("dta?"));
inline constexpr OSStatus kAudioFileStreamError_ValueUnknown = OSStatus(fourCC("unk?"));
inline constexpr OSStatus kAudioFileStreamError_NotOptimized = OSStatus(fourCC("optm"));
// Audio queue
inline constexpr OSStatus kAudioQueueErr_InvalidBuffer = -66687;
inline constexpr OSStatus kAudioQueueErr_BufferEmpty = -66686;
inline constexpr OSStatus kAudioQueueErr_DisposalPending = -66685;
inline constexpr OSStatus kAudioQueueErr_InvalidProperty = -66684;
inline constexpr OSStatus kAudioQueueErr_InvalidParameter = -66682;
inline constexpr OSStatus kAudioQueueErr_InvalidQueueType = -66680;
inline constexpr OSStatus kAudioQueueErr_BufferInQueue = -66679;
inline constexpr OSStatus kAudioQueueErr_CannotStart = -66681;
inline constexpr OSStatus kAudioQueueErr_InvalidRunState = -66678;
inline constexpr OSStatus kAudioQueueErr_InvalidDevice = -66683;
// Audio session
inline constexpr OSStatus kAudioSessionNotInitialized = OSStatus(fourCC("!ini"));
inline constexpr OSStatus kAudioSessionAlreadyInitialized = OSStatus(fourCC("init"));
inline constexpr OSStatus kAudioSessionUnsupportedPropertyError = OSStatus(fourCC("pty?"));

// File types (the parser is opened with one of them).
inline constexpr FourCharCode kAudioFileMP3Type = fourCC("MPG3");
inline constexpr FourCharCode kAudioFileWAVEType = fourCC("WAVE");
inline constexpr FourCharCode kAudioFileAIFCType = fourCC("AIFC");
inline constexpr FourCharCode kAudioFileAIFFType = fourCC("AIFF");
inline constexpr FourCharCode kAudioFileM4AType = fourCC("m4af");
inline constexpr FourCharCode kAudioFileMPEG4Type = fourCC("mp4f");
inline constexpr FourCharCode kAudioFileCAFType = fourCC("caff");
inline constexpr FourCharCode kAudioFileAAC_ADTSType = fourCC("adts");

// Data formats.
inline constexpr FourCharCode kAudioFormatLinearPCM = fourCC("lpcm");
inline constexpr FourCharCode kAudioFormatMPEGLayer3 = fourCC(".mp3");
inline constexpr std::uint32_t kLinearPCMFormatFlagIsSignedInteger = 1u << 2;
inline constexpr std::uint32_t kLinearPCMFormatFlagIsPacked = 1u << 3;

struct AudioStreamBasicDescription {
    double mSampleRate { 0 };
    FourCharCode mFormatID { 0 };
    std::uint32_t mFormatFlags { 0 };
    std::uint32_t mBytesPerPacket { 0 };
    std::uint32_t mFramesPerPacket { 0 };
    std::uint32_t mBytesPerFrame { 0 };
    std::uint32_t mChannelsPerFrame { 0 };
    std::uint32_t mBitsPerChannel { 0 };
    std::uint32_t mReserved { 0 };
};

struct AudioStreamPacketDescription {
    std::int64_t mStartOffset { 0 };
    std::uint32_t mVariableFramesInPacket { 0 };
    std::uint32_t mDataByteSize { 0 };
};

// One channel's level: linear power 0.0 (silence) .. 1.0 (full scale), or decibels.
struct AudioQueueLevelMeterState {
    float mAveragePower { 0 };
    float mPeakPower { 0 };
};

}
