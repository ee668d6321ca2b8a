/*
 * Exercises FileManager's static file operations against the real file system, each test in its
 * own folder under Folders::temporary(). Results are checked as success flags and, on failure, by
 * the POSIX errno code carried in the error. The tests cover atomic writes that keep permissions
 * and leave no hidden temporary, and directory creation with and without parents. They also cover
 * recursive removal that does not follow links, move and copy that refuse an existing destination,
 * sorted listings, and text written in a chosen encoding.
 */
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

using platform::Data;
using platform::FileManager;
using platform::Folders;
using platform::Intermediates;

namespace {

// A fresh folder per test inside the test root.
class FileManagerTest : public testing::Test {
protected:
    // Names the folder after the running test so tests cannot see each other's files;
    // Intermediates::Create also builds any missing parents.
    void SetUp() override
    {
        m_base = Folders::temporary() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(FileManager::createDirectory(m_base, Intermediates::Create));
    }
    // Joins a relative name onto the test folder without checking it.
    std::string path(const std::string& relative) const { return m_base + "/" + relative; }

    std::string m_base;
};

// Collects the entries whose names begin with a dot; the atomic-write tests treat any such entry
// as a temporary file left behind.
std::vector<std::string> leftovers(const std::string& folder)
{
    std::vector<std::string> hidden;
    // A failed listing becomes an empty list, which also reads as no leftovers.
    for (auto& name : FileManager::contentsOfDirectory(folder).valueOr({})) {
        if (name.front() == '.')
            hidden.push_back(name);
    }
    return hidden;
}

}

TEST_F(FileManagerTest, WriteReadAndAttributes)
{
    // Includes zero and 0xff bytes to show the data path is binary and not cut at a zero byte.
    Data bytes { 0, 1, 2, 0xff, 0 };
    ASSERT_TRUE(FileManager::writeData(path("blob"), bytes));
    EXPECT_EQ(FileManager::readData(path("blob")).value(), bytes);
    EXPECT_EQ(FileManager::fileSize(path("blob")).value(), 5u);

    // "héllo\n" is seven bytes in UTF-8 because é takes two, which is the size checked below.
    ASSERT_TRUE(FileManager::writeText(path("note.txt"), "h\u00e9llo\n"));
    EXPECT_EQ(FileManager::readText(path("note.txt")).value(), "h\u00e9llo\n");

    auto attributes = FileManager::attributes(path("note.txt"));
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->type, platform::FileAttributes::Type::Regular);
    EXPECT_EQ(attributes->size, 7u);
    // The half second must survive to within a millisecond, so the modification date keeps
    // sub-second precision.
    ASSERT_TRUE(FileManager::setModificationDate(path("note.txt"), platform::Date { 1000000000.5 }));
    EXPECT_NEAR(FileManager::attributes(path("note.txt"))->modificationDate.secondsSince1970, 1000000000.5, 1e-3);

    EXPECT_TRUE(FileManager::fileExists(path("blob")));
    EXPECT_FALSE(FileManager::isDirectory(path("blob")));
    EXPECT_TRUE(FileManager::isDirectory(m_base));
    EXPECT_FALSE(FileManager::fileExists(path("absent")));
    // An empty path counts as absent.
    EXPECT_FALSE(FileManager::fileExists(""));
    // A failure carries the errno value in the POSIX error domain.
    EXPECT_EQ(FileManager::readData(path("absent")).error().code(), ENOENT);
    EXPECT_EQ(FileManager::readData(path("absent")).error().domain(), platform::kPOSIXErrorDomain);
}

TEST_F(FileManagerTest, AtomicWriteReplacesWholeFileKeepsModeAndLeavesNoTemporary)
{
    // Replaces a long file with a short one to show that no tail of the old content remains.
    ASSERT_TRUE(FileManager::writeText(path("f"), std::string(10000, 'a')));
    // Permissions set directly with chmod must survive the replacement, so the new file takes the
    // old file's mode rather than a default one.
    ASSERT_EQ(::chmod(path("f").c_str(), 0600), 0);
    ASSERT_TRUE(FileManager::writeText(path("f"), "short"));
    EXPECT_EQ(FileManager::readText(path("f")).value(), "short");
    EXPECT_EQ(FileManager::attributes(path("f"))->permissions, 0600u);
    EXPECT_TRUE(leftovers(m_base).empty());

    // A write that cannot happen leaves the old file and no temporary behind.
    EXPECT_FALSE(FileManager::writeText(path("missing-folder/f"), "x"));
    // Writing onto the test folder itself fails, and writing onto a directory fails with EISDIR.
    EXPECT_FALSE(FileManager::writeText(m_base, "x"));
    ASSERT_TRUE(FileManager::createDirectory(path("dir")));
    EXPECT_EQ(FileManager::writeText(path("dir"), "x").error().code(), EISDIR);
    // After the failed writes the earlier file is unchanged and no hidden temporary is left.
    EXPECT_EQ(FileManager::readText(path("f")).value(), "short");
    EXPECT_TRUE(leftovers(m_base).empty());
}

TEST_F(FileManagerTest, CreateDirectoryWithAndWithoutIntermediates)
{
    // Without Intermediates a missing parent gives ENOENT; with it the whole chain is made and an
    // existing folder counts as success, while the plain form reports EEXIST.
    EXPECT_EQ(FileManager::createDirectory(path("a/b/c")).error().code(), ENOENT);
    ASSERT_TRUE(FileManager::createDirectory(path("a/b/c"), Intermediates::Create));
    EXPECT_TRUE(FileManager::isDirectory(path("a/b/c")));
    EXPECT_TRUE(FileManager::createDirectory(path("a/b/c"), Intermediates::Create)) << "existing folder is fine";
    EXPECT_EQ(FileManager::createDirectory(path("a/b/c")).error().code(), EEXIST);

    ASSERT_TRUE(FileManager::writeText(path("file"), "x"));
    // A regular file at the path, or standing in as a parent, fails even with
    // Intermediates::Create.
    EXPECT_FALSE(FileManager::createDirectory(path("file"), Intermediates::Create)) << "a file is in the way";
    EXPECT_FALSE(FileManager::createDirectory(path("file/sub"), Intermediates::Create));
}

TEST_F(FileManagerTest, RemoveIsRecursiveAndRefusesDangerousPaths)
{
    ASSERT_TRUE(FileManager::createDirectory(path("tree/sub"), Intermediates::Create));
    ASSERT_TRUE(FileManager::writeText(path("tree/sub/f"), "x"));
    // The link points back at the test folder; if removal followed it, "keep" would be deleted
    // too.
    ASSERT_EQ(::symlink(m_base.c_str(), path("tree/link-out").c_str()), 0);
    ASSERT_TRUE(FileManager::writeText(path("keep"), "x"));

    ASSERT_TRUE(FileManager::removeItem(path("tree")));
    EXPECT_FALSE(FileManager::fileExists(path("tree")));
    EXPECT_TRUE(FileManager::fileExists(path("keep"))) << "a link inside is removed, not followed";

    // Removing an item that is already gone reports ENOENT.
    EXPECT_EQ(FileManager::removeItem(path("tree")).error().code(), ENOENT);
    // The empty path, the root and paths that resolve to the root are refused with EINVAL.
    for (const char* refused : { "", "/", "//", "/./", "/.." })
        EXPECT_EQ(FileManager::removeItem(refused).error().code(), EINVAL) << "'" << refused << "'";
}

TEST_F(FileManagerTest, MoveAndCopyRefuseAnExistingDestination)
{
    ASSERT_TRUE(FileManager::writeText(path("a"), "A"));
    ASSERT_TRUE(FileManager::writeText(path("b"), "B"));
    // Both operations fail with EEXIST and leave b's content as it was.
    EXPECT_EQ(FileManager::moveItem(path("a"), path("b")).error().code(), EEXIST);
    EXPECT_EQ(FileManager::copyItem(path("a"), path("b")).error().code(), EEXIST);
    EXPECT_EQ(FileManager::readText(path("b")).value(), "B");
    EXPECT_EQ(FileManager::moveItem(path("none"), path("c")).error().code(), ENOENT);

    // A successful move removes the source name.
    ASSERT_TRUE(FileManager::moveItem(path("a"), path("c")));
    EXPECT_FALSE(FileManager::fileExists(path("a")));
    EXPECT_EQ(FileManager::readText(path("c")).value(), "A");
}

TEST_F(FileManagerTest, CopyTreeKeepsStructureAndLinks)
{
    ASSERT_TRUE(FileManager::createDirectory(path("src/inner/deep"), Intermediates::Create));
    ASSERT_TRUE(FileManager::writeText(path("src/top.txt"), "top"));
    ASSERT_TRUE(FileManager::writeText(path("src/inner/deep/leaf"), "leaf"));
    // The link is relative, so a copy made as a link still points at top.txt inside the copy.
    ASSERT_EQ(::symlink("top.txt", path("src/alias").c_str()), 0);

    ASSERT_TRUE(FileManager::copyItem(path("src"), path("dst")));
    // The copy has the same top-level names, listed in sorted order.
    EXPECT_EQ(FileManager::contentsOfDirectory(path("dst")).value(), (std::vector<std::string> { "alias", "inner", "top.txt" }));
    EXPECT_EQ(FileManager::readText(path("dst/inner/deep/leaf")).value(), "leaf");
    // The alias stays a symbolic link instead of becoming a copy of its target.
    EXPECT_EQ(FileManager::attributes(path("dst/alias"))->type, platform::FileAttributes::Type::SymbolicLink);
    EXPECT_TRUE(FileManager::fileExists(path("src/inner/deep/leaf"))) << "copy leaves the source";

    // Copying a folder into itself is refused with EINVAL and creates nothing there.
    EXPECT_EQ(FileManager::copyItem(path("src"), path("src/inner/again")).error().code(), EINVAL);
    EXPECT_FALSE(FileManager::fileExists(path("src/inner/again")));
}

TEST_F(FileManagerTest, MoveAcrossFileSystemsCopiesThenRemoves)
{
    // /dev/shm is a separate tmpfs on Linux; without it the rename path is all there is.
    std::string other = "/dev/shm/tellora-move-" + std::to_string(::getpid());
    // The folder name holds the process id so runs in parallel do not clash; if it cannot be made,
    // the test is skipped.
    if (!FileManager::createDirectory(other))
        GTEST_SKIP() << "no second file system to move across";
    ASSERT_TRUE(FileManager::createDirectory(path("tree/sub"), Intermediates::Create));
    ASSERT_TRUE(FileManager::writeText(path("tree/sub/f"), "payload"));

    // A rename cannot cross file systems, so success here shows the move fell back to copying and
    // then removing the source.
    auto moved = FileManager::moveItem(path("tree"), other + "/tree");
    // The error's description is printed only when the move failed.
    EXPECT_TRUE(moved) << (moved ? "" : moved.error().localizedDescription());
    EXPECT_FALSE(FileManager::fileExists(path("tree")));
    EXPECT_EQ(FileManager::readText(other + "/tree/sub/f").valueOr(""), "payload");
    // Removes the folder it made, since it lies outside the test folder.
    ASSERT_TRUE(FileManager::removeItem(other));
}

TEST_F(FileManagerTest, ListingGivesSortedNamesAndFailsForFiles)
{
    // Each file holds its own name, and the files are created out of sorted order.
    for (const char* name : { "b", "a", ".hidden", "c" })
        ASSERT_TRUE(FileManager::writeText(path(name), name));
    // Names come back sorted byte-wise, so the dot-prefixed name comes first, and hidden files are
    // included.
    EXPECT_EQ(FileManager::contentsOfDirectory(m_base).value(), (std::vector<std::string> { ".hidden", "a", "b", "c" }));
    EXPECT_EQ(FileManager::contentsOfDirectory(path("a")).error().code(), ENOTDIR);
    EXPECT_EQ(FileManager::contentsOfDirectory(path("zz")).error().code(), ENOENT);
}

TEST_F(FileManagerTest, TextInAGivenEncoding)
{
    // The document files are written as UTF-16 with a byte-order mark, little-endian.
    ASSERT_TRUE(FileManager::writeText(path("doc.txt"), "A\u00e9\U0001F600", platform::StringEncoding::Unicode));
    // The little-endian mark, then each UTF-16 unit low byte first, with the last character
    // written as a surrogate pair.
    Data expected { 0xff, 0xfe, 'A', 0, 0xe9, 0, 0x3d, 0xd8, 0x00, 0xde };
    EXPECT_EQ(FileManager::readData(path("doc.txt")).value(), expected);
    EXPECT_EQ(FileManager::readText(path("doc.txt"), platform::StringEncoding::Unicode).value(), "A\u00e9\U0001F600");

    // In Latin-1 each of the four characters takes one byte, so the file is 4 bytes although the
    // UTF-8 text is 5.
    ASSERT_TRUE(FileManager::writeText(path("latin.txt"), "caf\u00e9", platform::StringEncoding::ISOLatin1));
    EXPECT_EQ(FileManager::fileSize(path("latin.txt")).value(), 4u);

    // Text the encoding cannot hold writes nothing and leaves the old file.
    EXPECT_FALSE(FileManager::writeText(path("latin.txt"), "\u4e2d", platform::StringEncoding::ISOLatin1));
    EXPECT_EQ(FileManager::readText(path("latin.txt"), platform::StringEncoding::ISOLatin1).value(), "caf\u00e9");
    // Bytes with a UTF-16 mark are not valid UTF-8, so reading them as UTF-8 fails rather than
    // returning garbled text.
    EXPECT_FALSE(FileManager::readText(path("doc.txt"), platform::StringEncoding::UTF8));
}
