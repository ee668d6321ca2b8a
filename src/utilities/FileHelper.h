#pragma once

// FileHelper: the main screen's few file operations, on paths relative to the documents
// folder (the library's item folders and its database). Every path passes the folder
// guard, so an empty name or one that leaves the documents folder never creates or
// removes anything. Failures are logged, not returned: callers rely on the effect.

#include <string_view>

class FileHelper {
public:
    // True when something exists at the path; the empty path names the documents folder
    // itself. A path that would leave the folder exists for nobody.
    bool fileExists(std::string_view relativePath) const;
    // Removes the file, or the folder with everything in it.
    void deleteFile(std::string_view relativePath);
    // Creates the folder; its parent must already exist, except that a missing item-folder
    // root (".lumorande_docs") is made first for an item folder inside it.
    void createDirectory(std::string_view relativePath);
    // Moves an item from one relative path to another.
    void renameIconImgFile_newName(std::string_view oldRelativePath, std::string_view newRelativePath);
};
