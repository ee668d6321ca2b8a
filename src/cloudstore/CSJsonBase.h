#pragma once

// CSJsonBase: what the cloud store client's JSON parser and writer share: the error trace
// of the last call and the nesting limit. Every error of a trace wraps the one before it
// (as its underlying error), so the last one tells the whole story.
//
// The nesting limit is 512 from creation. 0 asks for no limit; the reader and writer are
// recursive, so even then they stop at kHardDepthLimit rather than run out of stack on
// hostile input.

#include "platform/foundation/Error.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kCSJsonErrorDomain = "org.tellora.cloudstore.JSON";

class CSJsonBase {
public:
    static constexpr std::uint32_t kDefaultMaxDepth = 512;
    static constexpr std::uint32_t kHardDepthLimit = 2048;

    const std::vector<platform::Error>& errorTrace() const { return m_errorTrace; }
    void clearErrorTrace() { m_errorTrace.clear(); }
    void addErrorWithCode_description(long code, const std::string& description);
    // "(first message, second message, ...)", as failures are logged.
    static std::string describeErrorTrace(const std::vector<platform::Error>& trace);

    std::uint32_t maxDepth() const { return m_maxDepth; }
    void setMaxDepth(std::uint32_t depth) { m_maxDepth = depth; }

protected:
    void setErrorTrace(std::vector<platform::Error> trace) { m_errorTrace = std::move(trace); }
    // One level deeper; false (with error 7 in the trace) when that is too deep.
    bool enterLevel();
    void leaveLevel() { --m_depth; }
    std::uint32_t m_depth { 0 };

private:
    std::vector<platform::Error> m_errorTrace;
    std::uint32_t m_maxDepth { kDefaultMaxDepth };
};
