// Every test executable starts here: each run gets a fresh folder root (documents,
// caches, configuration, temporary) and the source tree's bundle, each test a fresh root
// of its own inside it (FreshStateForEachTest), and the test thread is the main thread.

#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "support/FreshStateForEachTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ftw.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return std::remove(path);
}

}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // As the application does: a peer hanging up mid-write is an error, not the test's end.
    std::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/tellora-test-XXXXXX";
    const char* root = ::mkdtemp(pattern);
    if (!root) {
        std::perror("mkdtemp");
        return 2;
    }
    ::setenv("TELLORA_HOME", root, 1);
    // The desktop's own settings (its proxy, for one) stay out of the tests.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    platform::Folders::setRoot(root);
    platform::Folders::setResources(TELLORA_RESOURCES_DIR);
    testsupport::writeTestUserSettings();
    platform::RunLoop::makeCurrentThreadMain();
    testing::UnitTest::GetInstance()->listeners().Append(new testsupport::FreshStateForEachTest(root));
    int status = RUN_ALL_TESTS();
    if (!std::getenv("TELLORA_KEEP_TEST_ROOT"))
        ::nftw(root, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return status;
}
