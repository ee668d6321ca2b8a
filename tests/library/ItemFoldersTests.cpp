/*
 * Tests the helpers that build an item's folder, thumbnail, offline-copy and read-later image
 * paths, and the install of the bundled item-folder template into the documents folder. Each path
 * helper returns an optional string: an identifier in UUID form gives a value, and anything else
 * gives none. The ItemFolderTemplate fixture saves the resources folder and deletes the
 * item-folders root before and after each test, so every test starts with no root. The template
 * tests check three things: a stale ".partial" copy is not kept, an existing root is never
 * recopied, and the root ends up with 0700 permissions.
 */
#include "LibraryTestSupport.h"

#include "library/ItemFolders.h"
#include "library/LibrarySeed.h"
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(ItemFolders, PathsFollowTheFolderLayout)
{
    // A well-formed UUID, so every helper below yields a value. The folder is this identifier
    // under the fixed root prefix.
    const char* id = "0B4E7B1C-2D3A-4F5E-9A8B-7C6D5E4F3A2B";
    std::string folder = std::string(".lumorande_docs/") + id;
    EXPECT_EQ(library::itemFolderPath(id), folder);
    EXPECT_EQ(library::thumbnailPath(id), folder + "/thumbnail.png");
    EXPECT_EQ(library::offlineCopyPath(id, library::OfflineCopy::HTML), folder + "/readLaterHTML.html");
    EXPECT_EQ(library::offlineCopyPath(id, library::OfflineCopy::PDF), folder + "/doc.pdf");
    // The image index goes into the file name as decimal, and the format chooses the extension:
    // PNG gives ".png", JPEG gives ".jpg".
    EXPECT_EQ(library::readLaterImagePath(id, 0, library::ImageFormat::PNG), folder + "/readLaterIMG-0.png");
    EXPECT_EQ(library::readLaterImagePath(id, 12, library::ImageFormat::JPEG), folder + "/readLaterIMG-12.jpg");
    // The URL form is the relative folder path with one leading slash added.
    EXPECT_EQ(library::offlineHTMLURL(id, library::OfflineCopy::HTML), "/" + folder + "/readLaterHTML.html");
    // A negative image index gives no path at all, not a name with a minus sign.
    EXPECT_FALSE(library::readLaterImagePath(id, -1, library::ImageFormat::PNG).has_value());
}

TEST(ItemFolders, IdentifiersNotInUUIDFormGiveNoPath)
{
    // Each case must be refused: empty, parent-directory steps, a valid identifier with "/.."
    // appended, a slash, one hex digit short, underscores instead of hyphens, and a non-hex first
    // character.
    for (const char* id : { "", "..", "../../etc", "0B4E7B1C-2D3A-4F5E-9A8B-7C6D5E4F3A2B/..", "a/b", "0B4E7B1C-2D3A-4F5E-9A8B-7C6D5E4F3A2",
             "0B4E7B1C_2D3A_4F5E_9A8B_7C6D5E4F3A2B", "ZB4E7B1C-2D3A-4F5E-9A8B-7C6D5E4F3A2B" }) {
        // Names the failing identifier in the output, because the loop body runs once per case.
        SCOPED_TRACE(id);
        EXPECT_FALSE(library::itemFolderPath(id).has_value());
        EXPECT_FALSE(library::thumbnailPath(id).has_value());
        EXPECT_FALSE(library::offlineHTMLURL(id, library::OfflineCopy::PDF).has_value());
    }
}

}

namespace {

class ItemFolderTemplate : public testing::Test {
protected:
    void SetUp() override
    {
        // The resources folder is saved because one test points it elsewhere, and TearDown
        // restores it.
        m_saved = platform::Folders::resources();
        // The root is deleted so that no earlier run's install can make a test pass without
        // copying.
        m_root = platform::Folders::documents() + "/" + library::kItemFoldersRoot;
        (void)platform::FileManager::removeItem(m_root);
    }
    void TearDown() override
    {
        platform::Folders::setResources(m_saved);
        (void)platform::FileManager::removeItem(m_root);
    }

    std::string m_saved;
    std::string m_root;
};

TEST_F(ItemFolderTemplate, IsCopiedWholeOnceAndLeftAloneAfterwards)
{
    // A partial copy from an interrupted start is replaced, not kept.
    ASSERT_TRUE(platform::FileManager::createDirectory(m_root + ".partial").ok());
    // Runs with a leftover ".partial" directory beside the root, as an interrupted earlier install
    // would leave.
    library::installItemFolderTemplate();
    std::string thumbnail = std::string("/") + library::kHelpDocumentIdentifier + "/thumbnail.png";
    // The two valueOr defaults differ ({} against {0}), so if both files are unreadable the
    // comparison still fails.
    EXPECT_EQ(platform::FileManager::readData(m_root + thumbnail).valueOr({}),
        platform::FileManager::readData(platform::Folders::resources() + "/lumorande_docs" + thumbnail).valueOr({ 0 }));
    EXPECT_FALSE(platform::FileManager::fileExists(m_root + ".partial"));

    // The user's own item folders are never replaced by the template.
    ASSERT_TRUE(platform::FileManager::removeItem(m_root + thumbnail).ok());
    // The root already exists, so this install must not copy again, and the deleted thumbnail
    // stays missing.
    library::installItemFolderTemplate();
    EXPECT_FALSE(platform::FileManager::fileExists(m_root + thumbnail));
}

// What a person read and wrote is theirs alone: the root is made private, and one an
// earlier version left open to others is closed at the next start.
TEST_F(ItemFolderTemplate, TheItemsFoldersAreThePersonsAlone)
{
    // Reads only the permission bits of the root. A failed stat is reported, and the zeroed struct
    // then gives 0.
    auto mode = [&] {
        struct stat info { };
        EXPECT_EQ(::stat(m_root.c_str(), &info), 0);
        return info.st_mode & 0777;
    };
    library::installItemFolderTemplate();
    EXPECT_EQ(mode(), 0700u);
    // Loosens the root to 0755 so the next install has to tighten it back to 0700.
    ASSERT_EQ(::chmod(m_root.c_str(), 0755), 0);
    library::installItemFolderTemplate();
    EXPECT_EQ(mode(), 0700u);
}

TEST_F(ItemFolderTemplate, MissingTemplateLeavesNothingBehind)
{
    // Points resources at a folder that does not exist, so the template source is missing and the
    // copy fails.
    platform::Folders::setResources(platform::Folders::temporary() + "/no-bundle-here");
    librarytest::LogCatcher log;
    library::installItemFolderTemplate();
    // The template copy failure logs the same message text that the library file copy uses.
    EXPECT_TRUE(log.contains("Failed to copy db with error - "));
    EXPECT_FALSE(platform::FileManager::fileExists(m_root));
    EXPECT_FALSE(platform::FileManager::fileExists(m_root + ".partial"));
}

}
