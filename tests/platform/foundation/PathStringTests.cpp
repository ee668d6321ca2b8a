/*
 * Table tests for the path string helpers. Each case gives either a path with its expected last
 * component, extension, extension-less form and parent, or a base with a component or extension
 * and the joined result. The tables cover trailing slashes, the root, the empty path, leading dots
 * and doubled slashes.
 */
#include "platform/foundation/PathString.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace path = platform::path;

namespace {

TEST(PathString, ComponentsAndExtensions)
{
    struct Case {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutExtension;
        const char* parent;
    } cases[] = {
        { "/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp/scratch", "/tmp" },
        { "/tmp/scratch", "scratch", "", "/tmp/scratch", "/tmp" },
        { "/tmp/lock/", "lock", "", "/tmp/lock", "/tmp" },
        { "/tmp/", "tmp", "", "/tmp", "/" },
        { "scratch.bundle/", "scratch.bundle", "bundle", "scratch", "" },
        { "scratch..tiff", "scratch..tiff", "tiff", "scratch.", "" },
        { ".tiff", ".tiff", "", ".tiff", "" },
        { "/tmp/.hidden", ".hidden", "", "/tmp/.hidden", "/tmp" },
        { "/dir.d/file", "file", "", "/dir.d/file", "/dir.d" },
        { "a//b.txt", "b.txt", "txt", "a//b", "a" },
        { "/", "/", "", "/", "/" },
        { "", "", "", "", "" },
    };
    // Trailing slashes are ignored before splitting, so "/tmp/lock/" gives lock with parent /tmp.
    // A name that only starts with a dot, such as .hidden, has no extension. A dot in a directory
    // name, as in /dir.d/file, is not the file's extension. The doubled slash in a//b.txt survives
    // deletingPathExtension, while its parent is plain a.
    for (const auto& c : cases) {
        EXPECT_EQ(path::lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(path::pathExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(path::deletingPathExtension(c.path), c.withoutExtension) << c.path;
        EXPECT_EQ(path::deletingLastPathComponent(c.path), c.parent) << c.path;
    }
}

TEST(PathString, Appending)
{
    struct Case {
        const char* path;
        const char* component;
        const char* expected;
    } components[] = {
        { "/tmp", "scratch.tiff", "/tmp/scratch.tiff" },
        { "/tmp/", "scratch.tiff", "/tmp/scratch.tiff" },
        { "/", "scratch.tiff", "/scratch.tiff" },
        { "", "scratch.tiff", "scratch.tiff" },
        { "/tmp", "/sub//file/", "/tmp/sub/file" },
        { "docs", "", "docs" },
    };
    // Joining leaves one slash between the parts and collapses the component's doubled and
    // trailing slashes, as /tmp plus /sub//file/ shows. An empty component leaves the path
    // unchanged.
    for (const auto& c : components)
        EXPECT_EQ(path::appendingPathComponent(c.path, c.component), c.expected) << c.path << " + " << c.component;

    struct ExtensionCase {
        const char* path;
        const char* extension;
        const char* expected;
    } extensions[] = {
        { "/tmp/scratch.old", "tiff", "/tmp/scratch.old.tiff" },
        { "/tmp/scratch.", "tiff", "/tmp/scratch..tiff" },
        { "/tmp/", "tiff", "/tmp.tiff" },
        { "title", "txt", "title.txt" },
        { "", "txt", "" },
        { "/", "txt", "/" },
        { "a", "b/c", "a" },
    };
    // No extension is added to an empty path or the root, or when the extension holds a slash. A
    // trailing slash is dropped first, so /tmp/ becomes /tmp.tiff. An existing or empty extension
    // is kept, giving two dots.
    for (const auto& c : extensions)
        EXPECT_EQ(path::appendingPathExtension(c.path, c.extension), c.expected) << c.path << " + " << c.extension;
}

}
