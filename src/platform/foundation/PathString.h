#pragma once

// Path manipulation on strings with the original platform's rules: trailing slashes are
// ignored (except for the root "/"), a leading dot does not start an extension, and
// appending collapses doubled slashes. Nothing here touches the file system.

#include <string>
#include <string_view>

namespace platform::path {

// "/tmp/scratch.tiff" -> "scratch.tiff", "/tmp/" -> "tmp", "/" -> "/", "" -> "".
std::string lastPathComponent(std::string_view path);
// "/tmp/scratch.tiff" -> "tiff", "/tmp/.hidden" -> "", "/tmp/" -> "".
std::string pathExtension(std::string_view path);
// "/tmp/scratch.tiff" -> "/tmp/scratch", "scratch.bundle/" -> "scratch", ".tiff" -> ".tiff".
std::string deletingPathExtension(std::string_view path);
// "/tmp/scratch.tiff" -> "/tmp", "/tmp/" -> "/", "scratch.tiff" -> "".
std::string deletingLastPathComponent(std::string_view path);
// "/tmp" + "scratch.tiff" -> "/tmp/scratch.tiff"; "/tmp/" + "/x/" -> "/tmp/x".
std::string appendingPathComponent(std::string_view path, std::string_view component);
// "/tmp/scratch.old" + "tiff" -> "/tmp/scratch.old.tiff". A path with no last component
// ("" or "/") or an extension holding "/" leaves the path as it is.
std::string appendingPathExtension(std::string_view path, std::string_view extension);

}
