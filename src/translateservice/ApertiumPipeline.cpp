/*
 * Runs one translation in one of two ways. Cold runs start one apertium process per mode and chain
 * them through runProcessChain. Warm runs are used when the constructor found every helper tool
 * beside the program and run() finds each mode's file readable. They put shared WarmModePipeline
 * processes between a deformatter process and a reformatter process, borrowing each pipeline with
 * take() and giving it back with release() under one mutex. The deadline is computed once per run,
 * so every step of a chain draws on the same time limit.
 */
#include "translateservice/ApertiumPipeline.h"

#include "translateservice/PairCatalog.h"
#include "translateservice/ProcessChain.h"
#include "translateservice/WarmModePipeline.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

namespace translateservice {

namespace {

// The folder of `program`, found on the search path when it names no folder.
std::string folderOfProgram(const std::string& program)
{
    // A program given with a folder, such as "/opt/ap/apertium", gives "/opt/ap/" with the
    // trailing slash, so tool names can be appended directly.
    if (program.find('/') != std::string::npos)
        return program.substr(0, program.rfind('/') + 1);
    // Without PATH the search uses /usr/bin, then /bin. Folders are tried in order and the first
    // where the program is executable wins; empty entries, as in "a::b", are skipped.
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        std::size_t end = folders.find(':');
        std::string folder(folders.substr(0, end));
        folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
        if (folder.empty())
            continue;
        folder += '/';
        if (::access((folder + program).c_str(), X_OK) == 0)
            return folder;
    }
    // Empty means not found, which the constructor treats as having no warm-mode tools.
    return {};
}

}

// Held through a shared_ptr, so run(), though const, can start and lend pipelines.
struct ApertiumPipeline::WarmModes {
    struct Slot {
        std::unique_ptr<WarmModePipeline> pipeline;
        std::size_t users { 0 };
    };

    std::string tools;
    std::string modesFolder;
    std::mutex mutex;
    // Slots are only ever added here, up to kWarmPipelinesPerMode per mode; a slot's users counts
    // the run() calls currently translating through it.
    std::map<std::string, std::vector<Slot>> running;

    std::string modeFile(const std::string& mode) const { return modesFolder + "/" + mode + ".mode"; }

    // A pipeline of the mode nobody uses, a new one while there are fewer than the bound,
    // or else the least used; given back by release().
    WarmModePipeline& take(const std::string& mode)
    {
        std::lock_guard lock(mutex);
        auto& slots = running[mode];
        auto chosen = std::min_element(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.users < b.users; });
        // With the bound of 3: no slots starts one. One slot with 1 user plus a new request starts
        // a second. Three slots with 1, 2 and 1 users lend the first one with 1 user, so a
        // pipeline may serve two callers at once.
        if (chosen == slots.end() || (chosen->users > 0 && slots.size() < kWarmPipelinesPerMode)) {
            // "-n": unknown words stay as they are instead of being marked; no tagger option.
            slots.push_back(
                { std::make_unique<WarmModePipeline>(std::vector<std::string> { tools + "apertium-wblank-mode", "-z", modeFile(mode) },
                      std::vector<std::string> { "-n", "" }),
                    0 });
            // push_back may move the slots, but unique_ptr keeps each pipeline at a fixed address,
            // which the returned reference and release()'s pointer match rely on.
            chosen = slots.end() - 1;
        }
        // Counted under the lock; the translation itself runs after the lock is gone.
        ++chosen->users;
        return *chosen->pipeline;
    }

    void release(const std::string& mode, const WarmModePipeline& pipeline)
    {
        std::lock_guard lock(mutex);
        for (Slot& slot : running[mode]) {
            // Matched by address because a mode's slots hold distinct pipelines; a pipeline not
            // found changes no count.
            if (slot.pipeline.get() == &pipeline)
                --slot.users;
        }
    }
};

ApertiumPipeline::ApertiumPipeline(std::string program, std::string modesFolder)
    : m_program(program.empty() ? std::string("apertium") : std::move(program)),
      m_modesFolder(std::move(modesFolder))
{
    // All five helper tools must be executable in the program's folder; if one is missing, m_warm
    // stays null and every run is cold.
    const std::string tools = folderOfProgram(m_program);
    bool complete = !tools.empty();
    for (const char* tool : { "apertium-wblank-mode", "apertium-destxt", "apertium-retxt", "apertium-deshtml", "apertium-rehtml" })
        complete = complete && ::access((tools + tool).c_str(), X_OK) == 0;
    if (complete) {
        m_warm = std::make_shared<WarmModes>();
        m_warm->tools = tools;
        // Warm pipelines open the mode file by full path, so an empty folder means the default
        // one.
        m_warm->modesFolder = m_modesFolder.empty() ? std::string(PairCatalog::kDefaultModesFolder) : m_modesFolder;
    }
}

std::vector<std::string> ApertiumPipeline::arguments(const std::string& mode, ApertiumFormat format) const
{
    // "-u": unknown words stay as they are instead of being marked.
    std::vector<std::string> argv { m_program, "-u", "-f", format == ApertiumFormat::HTML ? "html" : "txt" };
    if (!m_modesFolder.empty()) {
        // The program looks for "modes/<mode>.mode" under the folder it is given.
        std::string base = m_modesFolder;
        // "/usr/share/apertium/modes" gives "-d /usr/share/apertium"; a folder not ending in
        // "/modes" is passed as it is.
        if (base.ends_with("/modes"))
            base.resize(base.size() - 6);
        argv.insert(argv.end(), { "-d", base });
    }
    // For example {"apertium", "-u", "-f", "txt", "eng-spa"}.
    argv.push_back(mode);
    return argv;
}

platform::Result<std::string> ApertiumPipeline::run(
    const std::vector<std::string>& modes, ApertiumFormat textFormat, std::string_view input, double seconds) const
{
    const Deadline deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    // One mode of the chain without a readable file sends the whole chain cold.
    bool warm = m_warm != nullptr;
    for (const auto& mode : modes)
        warm = warm && ::access(m_warm->modeFile(mode).c_str(), R_OK) == 0;
    if (!warm) {
        std::vector<std::vector<std::string>> chain;
        chain.reserve(modes.size());
        for (const auto& mode : modes)
            chain.push_back(arguments(mode, textFormat));
        return runProcessChain(chain, input, deadline, seconds, kMaxOutputBytes);
    }

    const std::string formatName = textFormat == ApertiumFormat::HTML ? "html" : "txt";
    // apertium-destxt or apertium-deshtml takes the text out of its format in a process of its
    // own.
    auto stream = runProcessChain({ { m_warm->tools + "apertium-des" + formatName } }, input, deadline, seconds, kMaxOutputBytes);
    // A chain's modes pass the stream on as it is; only the last one's is formatted again.
    for (const auto& mode : modes) {
        if (!stream.ok())
            return stream;
        // The pipeline is released right after its one translation, also when that fails; the
        // failure is returned on the next turn or after the loop.
        WarmModePipeline& pipeline = m_warm->take(mode);
        stream = pipeline.translate(stream.value(), deadline, seconds, kMaxOutputBytes);
        m_warm->release(mode, pipeline);
    }
    if (!stream.ok())
        return stream;
    // apertium-retxt or apertium-rehtml restores the format, held to the same deadline and output
    // bound as every step.
    return runProcessChain({ { m_warm->tools + "apertium-re" + formatName } }, stream.value(), deadline, seconds, kMaxOutputBytes);
}

}
