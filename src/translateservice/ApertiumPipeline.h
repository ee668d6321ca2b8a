#pragma once

// ApertiumPipeline: runs the Apertium program over one text, as a chain of processes
// started with argument vectors (never a shell): one process per mode, each reading what
// the one before wrote. Each request has its own processes, so requests at once never
// wait for each other. Input and output are bounded, and a run that takes longer than its
// time limit is ended.

#include "platform/foundation/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace translateservice {

enum class ApertiumFormat { Text, HTML };

class ApertiumPipeline {
public:
    static constexpr std::size_t kMaxOutputBytes = 8 * 1024 * 1024;

    // `program` empty: "apertium" from the search path. `modesFolder` empty: its own.
    ApertiumPipeline(std::string program, std::string modesFolder);

    platform::Result<std::string> run(
        const std::vector<std::string>& modes, ApertiumFormat textFormat, std::string_view input, double seconds) const;

private:
    std::vector<std::string> arguments(const std::string& mode, ApertiumFormat format) const;

    std::string m_program;
    std::string m_modesFolder;
};

}
