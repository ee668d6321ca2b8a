#pragma once

// ApertiumPipeline: runs Apertium over one text. When the program's own tools sit beside it,
// each mode runs warm (see WarmModePipeline): the text is taken out of its format by the
// format's own small program, goes through the running mode (or modes, for a chain), and is
// put back into its format; only those two small programs start per request. Otherwise each
// request runs the program once per mode, as a chain of processes started with argument
// vectors (never a shell). Input and output are bounded, and a run that takes longer than
// its time limit is ended.
//
// Up to kWarmPipelinesPerMode of a mode run at once, so that texts given at the same time
// (a long page's parts) are translated side by side; each starts when first needed.

#include "platform/foundation/Result.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace translateservice {

enum class ApertiumFormat { Text, HTML };

class ApertiumPipeline {
public:
    static constexpr std::size_t kMaxOutputBytes = 8 * 1024 * 1024;
    static constexpr std::size_t kWarmPipelinesPerMode = 3;

    // `program` empty: "apertium" from the search path. `modesFolder` empty: its own.
    ApertiumPipeline(std::string program, std::string modesFolder);

    platform::Result<std::string> run(
        const std::vector<std::string>& modes, ApertiumFormat textFormat, std::string_view input, double seconds) const;

private:
    struct WarmModes;

    std::vector<std::string> arguments(const std::string& mode, ApertiumFormat format) const;

    std::string m_program;
    std::string m_modesFolder;
    // Null when the tools for warm modes are not beside the program.
    std::shared_ptr<WarmModes> m_warm;
};

}
