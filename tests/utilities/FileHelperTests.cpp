/*
 * Checks FileHelper against the documents folder. Each test starts with that folder created and
 * every log line captured, and ends by emptying the folder. The tests cover removing a folder with
 * its content, failures that change nothing and log exactly one line each, paths that are empty or
 * leave the folder, and the item-folder root made on demand.
 */
#include "utilities/FileHelper.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::FileManager;
using platform::Folders;

namespace {

class FileHelperTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileManager::createDirectory(Folders::documents(), platform::Intermediates::Create).ok());
        // Log lines are collected so that tests can count failures; helper calls that succeed log
        // nothing.
        platform::setLogSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    void TearDown() override
    {
        // The sink captures this, so it is removed before the fixture goes away.
        platform::setLogSink({});
        // valueOr({}) makes cleanup a no-op when the folder cannot be listed.
        for (auto& name : FileManager::contentsOfDirectory(Folders::documents()).valueOr({}))
            (void)FileManager::removeItem(Folders::documents() + "/" + name);
    }

    static std::string documentsPath(const std::string& relative) { return Folders::documents() + "/" + relative; }
    // A failing ASSERT here ends only this helper, not the calling test.
    static void writeFile(const std::string& relative) { ASSERT_TRUE(FileManager::writeText(documentsPath(relative), "x").ok()); }

    FileHelper helper;
    std::vector<std::string> logLines;
};

}

TEST_F(FileHelperTest, DeleteRemovesAFolderWithItsContent)
{
    helper.createDirectory(".lumorande_docs");
    helper.createDirectory(".lumorande_docs/item");
    writeFile(".lumorande_docs/item/thumbnail.png");
    ASSERT_TRUE(helper.fileExists(".lumorande_docs/item/thumbnail.png"));

    helper.deleteFile(".lumorande_docs/item");
    EXPECT_FALSE(helper.fileExists(".lumorande_docs/item"));
    EXPECT_TRUE(helper.fileExists(".lumorande_docs"));
    EXPECT_TRUE(logLines.empty());
}

TEST_F(FileHelperTest, FailuresAreLoggedAndChangeNothing)
{
    writeFile("keep.txt");
    helper.deleteFile("missing.txt");
    helper.createDirectory("no/such/parent");
    // Creating a directory where a file already exists fails like a missing parent does.
    helper.createDirectory("keep.txt");
    helper.renameIconImgFile_newName("missing.txt", "other.txt");
    ASSERT_EQ(logLines.size(), 4u);
    // rfind with position 0 returns 0 only when the line starts with the prefix.
    EXPECT_EQ(logLines[0].rfind("Unable to delete file: ", 0), 0u);
    EXPECT_EQ(logLines[1].rfind("Unable to create directory: ", 0), 0u);
    EXPECT_EQ(logLines[2].rfind("Unable to create directory: ", 0), 0u);
    EXPECT_EQ(logLines[3].rfind("Unable to move file: ", 0), 0u);
    EXPECT_FALSE(helper.fileExists("no"));
    EXPECT_FALSE(helper.fileExists("other.txt"));
    EXPECT_TRUE(helper.fileExists("keep.txt"));
}

TEST_F(FileHelperTest, EmptyOrEscapingPathsTouchNothing)
{
    writeFile("keep.txt");
    // The empty path asks about the documents folder itself.
    EXPECT_TRUE(helper.fileExists(""));

    // Something outside the documents folder, next to it.
    std::string outside = Folders::documents() + "/../outside";
    ASSERT_TRUE(FileManager::createDirectory(outside).ok());

    // Each path is refused by all three calls with one log line apiece, and neither keep.txt nor
    // the folder outside is touched. The empty path answers fileExists but cannot be deleted,
    // created or renamed to.
    for (const char* path : { "", ".", "./", "..", "../outside", "a/../../outside", "/tmp" }) {
        SCOPED_TRACE(path);
        logLines.clear();
        helper.deleteFile(path);
        helper.createDirectory(path);
        helper.renameIconImgFile_newName("keep.txt", path);
        EXPECT_EQ(logLines.size(), 3u);
        EXPECT_TRUE(helper.fileExists("keep.txt"));
        EXPECT_TRUE(FileManager::isDirectory(outside));
    }
    helper.createDirectory("../outside/made");
    EXPECT_FALSE(FileManager::fileExists(outside + "/made"));
    // The folder outside exists, yet fileExists answers false for a path that leaves the documents
    // folder.
    EXPECT_FALSE(helper.fileExists("../outside"));
    (void)FileManager::removeItem(outside);
}

TEST_F(FileHelperTest, ItemFolderGetsItsRootWhenMissing)
{
    ASSERT_FALSE(helper.fileExists(".lumorande_docs"));
    // The root is made on the way without a log line.
    helper.createDirectory(".lumorande_docs/0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    EXPECT_TRUE(helper.fileExists(".lumorande_docs/0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
    EXPECT_TRUE(logLines.empty());

    // Only the item-folder root is made on the way; other parents must exist.
    helper.createDirectory(".lumorande_docs/missing/child");
    EXPECT_FALSE(helper.fileExists(".lumorande_docs/missing"));

    // Renaming works between two paths under the root.
    helper.renameIconImgFile_newName(".lumorande_docs/0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", ".lumorande_docs/renamed");
    EXPECT_TRUE(helper.fileExists(".lumorande_docs/renamed"));
}
