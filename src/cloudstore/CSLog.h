#pragma once

// The cloud store client's own levelled log writer. Lines below WARNING are dropped; the
// rest go to the platform's log as "[LEVEL] message". OAuth values (tokens, token
// secrets, signatures, consumer keys) are masked in every line, whatever the caller
// passed, so a request URL can never carry a secret into the log.

#include "platform/foundation/Format.h"

#include <functional>
#include <string>
#include <string_view>

enum class CloudStoreSdkLogLevel : int { Info = 0, Analytics = 1, Warning = 2, Error = 3, Fatal = 4 };

void CloudStoreSdkLog(CloudStoreSdkLogLevel level, std::string_view message);

// Called after a line is written, with its level and the written (masked) line.
void setCloudStoreSdkLogCallback(std::function<void(CloudStoreSdkLogLevel, std::string_view)> callback);

// The line with every OAuth value masked.
std::string CloudStoreSdkMaskSecrets(std::string_view line);

template<typename... Arguments>
void CloudStoreSdkLogError(std::string_view format, const Arguments&... arguments)
{
    CloudStoreSdkLog(CloudStoreSdkLogLevel::Error, platform::format(format, arguments...));
}

template<typename... Arguments>
void CloudStoreSdkLogWarning(std::string_view format, const Arguments&... arguments)
{
    CloudStoreSdkLog(CloudStoreSdkLogLevel::Warning, platform::format(format, arguments...));
}

template<typename... Arguments>
void CloudStoreSdkLogInfo(std::string_view format, const Arguments&... arguments)
{
    CloudStoreSdkLog(CloudStoreSdkLogLevel::Info, platform::format(format, arguments...));
}
