/*
 * Builds a temporary folder holding a note, a key file, absolute and relative links to the key, a
 * link back to the folder itself and a named pipe. Each of these is read through
 * HandedOverFile::readNow with a 1024-byte limit. A read either gives the file's bytes or fails in
 * HandedOverFile's error domain, with a code and a message that starts with the expected text.
 */
#include "utilities/HandedOverFile.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PathString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

using platform::FileManager;
using platform::Folders;
namespace path = platform::path;

// A handed-over path is opened part by part and no part is followed if it is a link: a
// link beside a key, or a folder that is a link, must not turn the key into a document.
TEST(HandedOverFile, OnlyARegularFileReachedWithoutLinksIsRead)
{
    const std::string folder = path::appendingPathComponent(Folders::temporary(), "handed-over");
    ASSERT_TRUE(FileManager::createDirectory(folder).ok());
    const std::string notes = path::appendingPathComponent(folder, "notes.md");
    ASSERT_TRUE(FileManager::writeText(notes, "# notes").ok());
    const std::string key = path::appendingPathComponent(folder, "id_key");
    ASSERT_TRUE(FileManager::writeText(key, "secret key").ok());
    const std::string keyLink = path::appendingPathComponent(folder, "key.md");
    // An absolute link to the key beside the note, with a name that ends like a document.
    std::filesystem::create_symlink(key, keyLink);
    const std::string relativeKeyLink = path::appendingPathComponent(folder, "beside.md");
    // A relative link, resolved beside itself, reaching the same key.
    std::filesystem::create_symlink("id_key", relativeKeyLink);
    const std::string linkedFolder = path::appendingPathComponent(folder, "linked");
    // A folder link back to its own folder, so paths through it reach the real note and key.
    std::filesystem::create_directory_symlink(folder, linkedFolder);
    const std::string pipe = path::appendingPathComponent(folder, "pipe.md");
    // A named pipe with a document-like name, which must be refused as not a regular file.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    struct Case {
        std::string path;
        long refusal; // 0 when the file is read
        std::string said;
    };
    const Case cases[] = {
        { notes, 0, "# notes" },
        { folder + "/./notes.md", 0, "# notes" },
        { keyLink, HandedOverFile::ReachedThroughALink, "key.md is reached through the link " + keyLink },
        { relativeKeyLink, HandedOverFile::ReachedThroughALink, "beside.md is reached through the link " + relativeKeyLink },
        { linkedFolder + "/notes.md", HandedOverFile::ReachedThroughALink, "notes.md is reached through the link " + linkedFolder },
        { linkedFolder + "/id_key", HandedOverFile::ReachedThroughALink, "id_key is reached through the link " + linkedFolder },
        { pipe, HandedOverFile::NotARegularFile, "pipe.md is not a regular file and was not opened." },
        { folder, HandedOverFile::NotARegularFile, "handed-over is not a regular file and was not opened." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto read = HandedOverFile::readNow(c.path, 1024);
        if (!c.refusal) {
            ASSERT_TRUE(read.ok()) << read.error().localizedDescription();
            EXPECT_EQ(std::string(read->begin(), read->end()), c.said);
            continue;
        }
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().domain(), HandedOverFile::kErrorDomain);
        EXPECT_EQ(read.error().code(), c.refusal);
        // The message must begin with the expected text; anything after it is not checked.
        EXPECT_EQ(read.error().localizedDescription().rfind(c.said, 0), 0u) << read.error().localizedDescription();
    }
    (void)FileManager::removeItem(folder);
}
