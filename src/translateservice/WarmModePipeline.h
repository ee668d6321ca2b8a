#pragma once

// WarmModePipeline: one Apertium mode kept running between requests in its null-flushing
// form: a text in Apertium's stream format goes in ended by a NUL byte, and its translation
// comes out ended by one. Loading a pair's data costs far more than translating a page, so
// a pipeline that stays up answers the next request at the cost of the text alone.
//
// One text at a time goes through it; the others wait their turn, never past their own
// deadline. A pipeline that has ended, fails, or takes too long is killed with its whole
// process group and started again for the next text.

#include "translateservice/ProcessChain.h"

#include <mutex>
#include <string>
#include <vector>

namespace translateservice {

class WarmModePipeline {
public:
    // `scriptCommand` prints the mode's null-flushing pipeline as a shell script, which runs
    // with `scriptArguments` as its $1, $2...
    WarmModePipeline(std::vector<std::string> scriptCommand, std::vector<std::string> scriptArguments);
    ~WarmModePipeline();
    WarmModePipeline(const WarmModePipeline&) = delete;
    WarmModePipeline& operator=(const WarmModePipeline&) = delete;

    platform::Result<std::string> translate(std::string_view stream, Deadline deadline, double seconds, std::size_t maxOutputBytes);

private:
    bool isRunning();
    platform::Result<bool> start(Deadline deadline, double seconds);
    void stop();
    // One text in and its translation out; `answered` when anything came back.
    platform::Result<std::string> exchange(
        const std::string& input, Deadline deadline, double seconds, std::size_t maxOutputBytes, bool& answered);

    const std::vector<std::string> m_scriptCommand;
    const std::vector<std::string> m_scriptArguments;
    std::timed_mutex m_turn;
    pid_t m_group { -1 };
    int m_input { -1 };
    int m_output { -1 };
};

}
