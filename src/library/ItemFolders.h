#pragma once

// Every library record owns one folder under the documents folder, named by its
// identifier, holding at least the icon image:
//
//   .lumorande_docs/<identifier>/thumbnail.png            icon image (PNG)
//   .lumorande_docs/<identifier>/readLaterHTML.html       a read-later page's offline copy
//   .lumorande_docs/<identifier>/readLaterIMG-<n>.png|jpg  that page's images, from 0
//   .lumorande_docs/<identifier>/doc.pdf                  the offline copy of a PDF page
//
// Paths here are relative to the documents folder. An identifier becomes a path only when
// it has the UUID form; anything else (a damaged row, a name with "/" or "..") gives no
// path at all, so no record can name a file outside its own folder.

#include <optional>
#include <string>
#include <string_view>

namespace library {

inline constexpr const char* kItemFoldersRoot = ".lumorande_docs";
// The template folder in the bundle, copied whole to kItemFoldersRoot when that is absent.
inline constexpr const char* kItemFoldersTemplate = "lumorande_docs";
inline constexpr const char* kThumbnailName = "thumbnail.png";

enum class OfflineCopy { HTML, PDF };
enum class ImageFormat { PNG, JPEG };

std::optional<std::string> itemFolderPath(std::string_view identifier);
std::optional<std::string> thumbnailPath(std::string_view identifier);
std::optional<std::string> offlineCopyPath(std::string_view identifier, OfflineCopy);
std::optional<std::string> readLaterImagePath(std::string_view identifier, int number, ImageFormat);
// The record field offlineHTMLURL: the offline copy's path with a leading "/".
std::optional<std::string> offlineHTMLURL(std::string_view identifier, OfflineCopy);

// Copies the bundle's item-folder template to the documents folder when no item-folder
// root is there yet. The copy is made under a temporary name and renamed into place, so
// an interrupted first start never leaves a half-copied root that later starts would
// take as complete. A failure is logged ("Failed to copy db with error - ...") and
// leaves nothing behind.
void installItemFolderTemplate();

}
