/*
 * Runs a Python checker on a temporary input file and collects what it wrote. It creates a private
 * temporary folder, writes the input into it, spawns python3 with the script, input and output
 * paths, and waits for it to finish. The output is read only after a clean exit. Once the folder
 * exists, both files and the folder are removed whatever the outcome.
 */
#include "support/ReferenceScript.h"

#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

ReferenceRun runReferenceScript(const std::string& scriptName, const std::string& input)
{
    // mkdtemp overwrites the XXXXXX in place, so afterwards this array holds the actual folder
    // path.
    char folder[] = "/tmp/tellora-reference-XXXXXX";
    if (!mkdtemp(folder))
        return { false, "no temporary folder" };
    std::string inputPath = std::string(folder) + "/input";
    std::string outputPath = std::string(folder) + "/output";
    std::ofstream(inputPath, std::ios::binary) << input;
    std::string script = std::string(TELLORA_TESTS_DIR "/support/") + scriptName;
    const char* argv[] = { "/usr/bin/python3", script.c_str(), inputPath.c_str(), outputPath.c_str(), nullptr };
    ReferenceRun run;
    pid_t child = 0;
    // posix_spawn reports failure through its return value; the const_cast is needed only because
    // its argv parameter is not const.
    if (posix_spawn(&child, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        run.output = "/usr/bin/python3 did not start";
    } else {
        int status = 0;
        waitpid(child, &status, 0);
        // Only a normal exit with status 0 counts as a run; a nonzero exit or death by a signal
        // falls to the "stopped" message.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            std::ifstream file(outputPath, std::ios::binary);
            run.output.assign(std::istreambuf_iterator<char>(file), {});
            run.ran = true;
        } else {
            run.output = scriptName + " stopped (are the packages of scripts/packages/sharing.txt installed?)";
        }
    }
    // Cleanup runs on every path, including when python3 never started and no output file exists;
    // removal failures are ignored.
    unlink(inputPath.c_str());
    unlink(outputPath.c_str());
    rmdir(folder);
    return run;
}

}
