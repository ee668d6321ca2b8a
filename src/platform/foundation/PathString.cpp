/*
 * Implements the path helpers as pure string operations. Most functions first strip trailing
 * slashes with withoutTrailingSlashes, so "/tmp/" and "/tmp" behave alike. The extension functions
 * share extensionDot, so reading, removing and appending an extension agree on where the extension
 * starts. Only appendingPathComponent rebuilds the string through normalized, which collapses
 * repeated slashes.
 */
#include "platform/foundation/PathString.h"

namespace platform::path {

namespace {

// The path without trailing slashes; the root stays "/".
std::string_view withoutTrailingSlashes(std::string_view path)
{
    // Stops at size 1, so a path made only of slashes, such as "///", shrinks to "/" rather than
    // to an empty string.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// Collapses runs of slashes and drops a trailing slash (the root stays "/").
std::string normalized(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        // Only a slash right after another slash is skipped: "//a//b/" becomes "/a/b/" in the loop
        // and "/a/b" after the check below.
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// The offset where the last component's extension dot is, or npos.
std::size_t extensionDot(std::string_view trimmed)
{
    std::size_t slash = trimmed.rfind('/');
    std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t dot = trimmed.rfind('.');
    // A dot at or before the component's start begins no extension: in ".hidden" the dot sits at
    // the start, and in "a.b/c" the last dot lies in an earlier component.
    if (dot == std::string_view::npos || dot <= start)
        return std::string_view::npos;
    return dot;
}

}

std::string lastPathComponent(std::string_view path)
{
    std::string_view trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/")
        return "/";
    std::size_t slash = trimmed.rfind('/');
    // With no slash the whole trimmed path is the component, so "" answers "".
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string pathExtension(std::string_view path)
{
    std::string_view trimmed = withoutTrailingSlashes(path);
    std::size_t dot = extensionDot(trimmed);
    return dot == std::string_view::npos ? std::string() : std::string(trimmed.substr(dot + 1));
}

std::string deletingPathExtension(std::string_view path)
{
    std::string_view trimmed = withoutTrailingSlashes(path);
    std::size_t dot = extensionDot(trimmed);
    return std::string(dot == std::string_view::npos ? trimmed : trimmed.substr(0, dot));
}

std::string deletingLastPathComponent(std::string_view path)
{
    std::string_view trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/")
        return "/";
    std::size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    std::string_view parent = trimmed.substr(0, slash);
    // Strips the slashes between parent and component, so "a//b" gives "a". An empty parent means
    // the component hung off the root, as in "/tmp", which answers "/".
    while (!parent.empty() && parent.back() == '/')
        parent.remove_suffix(1);
    return parent.empty() ? "/" : std::string(parent);
}

std::string appendingPathComponent(std::string_view path, std::string_view component)
{
    // Joining onto an empty path adds no slash, so a relative component stays relative.
    if (path.empty())
        return normalized(component);
    std::string joined(path);
    joined += '/';
    joined += component;
    return normalized(joined);
}

std::string appendingPathExtension(std::string_view path, std::string_view extension)
{
    std::string_view trimmed = withoutTrailingSlashes(path);
    // On refusal the path comes back untouched, trailing slashes included. Otherwise the extension
    // follows the trimmed path, so "dir/" + "txt" gives "dir.txt".
    if (trimmed.empty() || trimmed == "/" || extension.find('/') != std::string_view::npos)
        return std::string(path);
    std::string out(trimmed);
    out += '.';
    out += extension;
    return out;
}

}
