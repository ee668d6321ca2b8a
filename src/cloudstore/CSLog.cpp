/*
 * Writes the cloud store client's log lines. CloudStoreSdkLog drops the Info and Analytics levels,
 * puts the level name in front, and runs the whole line through CloudStoreSdkMaskSecrets. The
 * masked line then goes to the platform log and to the single optional callback, which is kept in
 * a function-local static. The masker finds each OAuth parameter name, skips the separators after
 * it and replaces the value with "<masked>".
 */
#include "cloudstore/CSLog.h"

#include "platform/foundation/Log.h"

#include <array>

namespace {

std::function<void(CloudStoreSdkLogLevel, std::string_view)>& logCallback()
{
    // The single process-wide callback. It starts empty, and setCloudStoreSdkLogCallback replaces
    // it.
    static std::function<void(CloudStoreSdkLogLevel, std::string_view)> callback;
    return callback;
}

const char* levelName(CloudStoreSdkLogLevel level)
{
    switch (level) {
    case CloudStoreSdkLogLevel::Info:
        return "INFO";
    case CloudStoreSdkLogLevel::Analytics:
        return "ANALYTICS";
    case CloudStoreSdkLogLevel::Warning:
        return "WARNING";
    case CloudStoreSdkLogLevel::Error:
        return "ERROR";
    case CloudStoreSdkLogLevel::Fatal:
        return "FATAL";
    }
    // Reached only for a value outside the five named levels, which then logs as "[] message".
    return "";
}

}

std::string CloudStoreSdkMaskSecrets(std::string_view line)
{
    // "oauth_token=" also covers "oauth_token_secret" through its own entry; the names
    // are matched in both a query ("name=value") and a dictionary description.
    static constexpr std::array<std::string_view, 4> names { "oauth_token_secret", "oauth_token", "oauth_signature", "oauth_consumer_key" };
    std::string out(line);
    for (std::string_view name : names) {
        std::size_t from = 0;
        while ((from = out.find(name, from)) != std::string::npos) {
            std::size_t at = from + name.size();
            // Skip "=" or " = " or "\" = \"" between the name and its value.
            while (at < out.size() && (out[at] == '=' || out[at] == ' ' || out[at] == '"' || out[at] == ':'))
                ++at;
            // A name with no separator after it is not a value, as with "oauth_token" inside
            // "oauth_token_secret". Neither is a value that starts with '_'. In both cases the
            // search moves past it.
            if (at == from + name.size() || (at < out.size() && out[at] == '_')) {
                from = at;
                continue;
            }
            std::size_t end = at;
            while (end < out.size() && out[end] != '&' && out[end] != ' ' && out[end] != '"' && out[end] != ';' && out[end] != ','
                && out[end] != '\n' && out[end] != ')')
                ++end;
            // For "a=1&oauth_token=abc&b=2": the name is found at 4, the '=' is skipped to 16, and
            // the value ends at the '&' at 19. The result is "a=1&oauth_token=<masked>&b=2".
            out.replace(at, end - at, "<masked>");
            // 8 is the length of "<masked>", so the search resumes after the inserted text and
            // does not rescan it.
            from = at + 8;
        }
    }
    return out;
}

void CloudStoreSdkLog(CloudStoreSdkLogLevel level, std::string_view message)
{
    // Info (0) and Analytics (1) are below Warning (2) and are dropped before any masking or
    // callback.
    if (static_cast<int>(level) < static_cast<int>(CloudStoreSdkLogLevel::Warning))
        return;
    std::string line = CloudStoreSdkMaskSecrets(std::string("[") + levelName(level) + "] " + std::string(message));
    platform::log(line);
    if (auto& callback = logCallback())
        callback(level, line);
}

void setCloudStoreSdkLogCallback(std::function<void(CloudStoreSdkLogLevel, std::string_view)> callback)
{
    logCallback() = std::move(callback);
}
