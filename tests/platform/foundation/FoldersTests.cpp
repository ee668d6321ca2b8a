/*
 * Tests Folders, which derives the documents, caches, configuration and per-run temporary folders
 * from one settable root, or from XDG variables when the root is empty. It also offers path
 * guarding and a UUID-form check. The fixture saves the root and four environment variables in
 * SetUp and restores them in TearDown, so tests that move the root or change the environment do
 * not leak into later tests. Two tests run a child through gtest's death-test support to see what
 * a process leaves in its temporary folder on normal exit and on SIGKILL.
 */
#include "platform/foundation/Folders.h"

#include "platform/foundation/FileManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>

using platform::FileManager;
using platform::Folders;

namespace {

// Restores the test root and the environment a test changed.
class FoldersTest : public testing::Test {
protected:
    // Records each variable's value, or its absence as nullopt, so TearDown can unset a variable
    // that was unset rather than set it to empty.
    void SetUp() override
    {
        m_root = Folders::root();
        for (const char* name : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "HOME" }) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // Resetting the root puts Folders back where the fixture found it.
        Folders::setRoot(m_root);
    }

    std::string m_root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}

TEST(FolderGuard, KeepsNamesInsideTheirFolder)
{
    struct Case {
        const char* relative;
        const char* joined; // null when refused
    };
    const Case cases[] = {
        { "thumbnail.png", "/docs/thumbnail.png" },
        { ".lumorande_docs/ABC/doc.pdf", "/docs/.lumorande_docs/ABC/doc.pdf" },
        { "./a//b/./c", "/docs/a/b/c" },
        { "...", "/docs/..." },
        { "..hidden", "/docs/..hidden" },
        { "title with spaces.txt", "/docs/title with spaces.txt" },
        { "", nullptr },
        { ".", nullptr },
        { "./", nullptr },
        { "..", nullptr },
        { "../etc/passwd", nullptr },
        { "a/../../b", nullptr },
        { "a/..", nullptr },
        { "/etc/passwd", nullptr },
    };
    for (const Case& c : cases) {
        // The base ends in a slash yet the joins show a single one. Dot segments and repeated
        // slashes collapse, and names that only start with dots are kept. Empty, dot-only,
        // parent-escaping and absolute names are refused, and so is "a/..", which resolves to the
        // base itself.
        auto joined = Folders::guardedPath("/docs/", c.relative);
        if (c.joined) {
            ASSERT_TRUE(joined) << c.relative;
            EXPECT_EQ(*joined, c.joined) << c.relative;
        } else {
            // On an unexpected success the joined path is printed.
            EXPECT_FALSE(joined) << c.relative << " gave " << (joined ? *joined : "");
        }
    }
    // The explicit length keeps the embedded NUL in the string, and such a name is refused.
    EXPECT_FALSE(Folders::guardedPath("/docs", std::string("a\0b", 3)));
}

// Only hyphen-separated hex groups of 8, 4, 4, 4 and 12 digits pass, in either case; missing
// hyphens, a short or long last group, a non-hex digit or another separator fail.
TEST(FolderGuard, RecognisesOnlyTheUUIDForm)
{
    EXPECT_TRUE(Folders::isUUIDForm("0F8E3C1A-7B2D-4E5F-9A6B-1C2D3E4F5A6B"));
    EXPECT_TRUE(Folders::isUUIDForm("0f8e3c1a-7b2d-4e5f-9a6b-1c2d3e4f5a6b"));
    for (const char* bad :
        { "", "0F8E3C1A7B2D4E5F9A6B1C2D3E4F5A6B", "0F8E3C1A-7B2D-4E5F-9A6B-1C2D3E4F5A6", "../../../../../../../../../../../..",
            "0F8E3C1A-7B2D-4E5F-9A6B-1C2D3E4F5A6G", "0F8E3C1A_7B2D_4E5F_9A6B_1C2D3E4F5A6B", "0F8E3C1A-7B2D-4E5F-9A6B-1C2D3E4F5A6B0" })
        EXPECT_FALSE(Folders::isUUIDForm(bad)) << bad;
}

TEST_F(FoldersTest, OneRootMovesEveryFolder)
{
    // At start the root must equal the environment variable read here.
    const char* home = std::getenv("TELLORA_HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(Folders::root(), home) << "tests run under the root the environment names";

    // After setRoot each folder sits directly under the new root and the temporary folder is a
    // uniquely named subfolder of its tmp; each exists once asked for.
    std::string moved = m_root + "/moved";
    Folders::setRoot(moved);
    EXPECT_EQ(Folders::documents(), moved + "/Documents");
    EXPECT_EQ(Folders::caches(), moved + "/Caches");
    EXPECT_EQ(Folders::configuration(), moved + "/Config");
    std::string temporary = Folders::temporary();
    EXPECT_EQ(temporary.rfind(moved + "/tmp/", 0), 0u) << temporary;
    for (const std::string& folder : { Folders::documents(), Folders::caches(), Folders::configuration(), temporary })
        EXPECT_TRUE(FileManager::isDirectory(folder)) << folder;
    // Asking again under the same root returns the same path.
    EXPECT_EQ(Folders::temporary(), temporary) << "one private folder per run";

    struct stat info;
    ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
    // Only the owner may read, write or enter the temporary folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the temporary folder is private";

    Folders::setRoot(m_root);
    // Switching the root gives a fresh temporary folder, not the old one.
    EXPECT_NE(Folders::temporary(), temporary) << "a new root gets its own temporary folder";
}

TEST_F(FoldersTest, TheTemporaryFolderGoesWhenTheProcessExits)
{
    const std::string root = m_root + "/exiting";
    Folders::setRoot(root);
    // The child makes its temporary folder, fills it and exits as the application does.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child must exit normally; root/tmp must then be empty, showing that exit removed the
    // folder together with its nested contents.
    EXPECT_EXIT(
        {
            std::string temporary = Folders::temporary();
            (void)FileManager::createDirectory(temporary + "/inside", platform::Intermediates::Create);
            (void)FileManager::writeData(temporary + "/inside/partial.download", std::string_view("bytes"));
            std::exit(FileManager::fileExists(temporary + "/inside/partial.download") ? 0 : 1);
        },
        [](int status) { return WIFEXITED(status); }, "");
    auto left = FileManager::contentsOfDirectory(root + "/tmp");
    ASSERT_TRUE(left.ok());
    // The streamed name is evaluated only when the check fails, that is, when the list is not
    // empty.
    EXPECT_TRUE(left.value().empty()) << left.value().front();
}

// A process that was killed leaves its temporary folder (a partial download in it); the
// next start removes it, but never the folder of a process that still runs, one just
// being made, or anything that is not such a folder of this user's.
TEST_F(FoldersTest, TemporaryFoldersOfKilledProcessesGoAtTheNextStart)
{
    const std::string root = m_root + "/killed";
    Folders::setRoot(root);
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child kills itself, so no exit handling runs and its temporary folder stays behind.
    EXPECT_EXIT(
        {
            std::string temporary = Folders::temporary();
            (void)FileManager::writeData(temporary + "/export.mp3", std::string_view("partial"));
            ::kill(::getpid(), SIGKILL);
        },
        testing::KilledBySignal(SIGKILL), "");
    const std::string base = root + "/tmp";
    auto left = FileManager::contentsOfDirectory(base);
    ASSERT_TRUE(left.ok());
    // Exactly one folder is left, the killed child's.
    ASSERT_EQ(left.value().size(), 1u);
    const std::string killed = left.value().front();

    // This process's own temporary folder is live and must survive.
    const std::string own = Folders::temporary();
    // A fresh folder with the matching prefix stands for one just being made and must be kept.
    ASSERT_TRUE(FileManager::createDirectory(base + "/tellora-young1").ok());
    ASSERT_TRUE(FileManager::createDirectory(base + "/tellora-stale1").ok());
    // Setting its access and modification times far in the past makes this folder look abandoned.
    const struct timeval longAgo[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
    ASSERT_EQ(::utimes((base + "/tellora-stale1").c_str(), longAgo), 0);
    // A symbolic link with the matching prefix points at an ordinary folder; neither the link nor
    // its target may be removed.
    ASSERT_TRUE(FileManager::createDirectory(base + "/elsewhere").ok());
    ASSERT_EQ(::symlink((base + "/elsewhere").c_str(), (base + "/tellora-linked").c_str()), 0);

    // Two removals are expected: the killed child's folder and the aged one.
    EXPECT_EQ(Folders::removeAbandonedTemporaryFolders(), 2);
    auto kept = FileManager::contentsOfDirectory(base);
    ASSERT_TRUE(kept.ok());
    // Only the last path component of the own folder is compared, and the list is sorted to match
    // the sorted listing.
    std::vector<std::string> expected { "elsewhere", own.substr(own.rfind('/') + 1), "tellora-linked", "tellora-young1" };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept.value(), expected) << "removed: " << killed << " and tellora-stale1";
    EXPECT_TRUE(FileManager::fileExists(own));
}

TEST_F(FoldersTest, WithoutARootFoldersFollowXDG)
{
    std::string base = m_root + "/xdg";
    ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", (base + "/home").c_str(), 1);
    // An empty root switches to XDG locations; the relative XDG_CONFIG_HOME is ignored, so
    // configuration falls back to HOME/.config.
    Folders::setRoot("");
    EXPECT_EQ(Folders::documents(), base + "/data/tellora/Documents");
    EXPECT_EQ(Folders::caches(), base + "/cache/tellora");
    EXPECT_EQ(Folders::configuration(), base + "/home/.config/tellora");
}
