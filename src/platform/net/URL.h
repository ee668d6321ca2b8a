#pragma once

// URL: an absolute URL parsed the way the original platform's URL class parsed strings.
// It refuses what that class refused: no scheme, spaces and other characters outside the
// URL character set, non-ASCII bytes, a "%" not followed by two hex digits, a second "#",
// and a port that is not a number. Nothing is escaped or normalised on the way in: the
// string given is the absolute string.
//
// Components are returned as they appear in the string (still percent-escaped) unless the
// accessor says otherwise. The port is optional: a URL without one has none, which is
// neither 0 nor the scheme's default.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

class URL {
public:
    URL() = default;

    // An absolute URL (with a scheme), or nothing when the text is not one.
    static std::optional<URL> parse(std::string_view text);
    // `text` resolved against `base` (RFC 3986 reference resolution); `text` may be
    // relative ("../a", "?q", "//host/p") or absolute.
    static std::optional<URL> parse(std::string_view text, const URL& base);
    // A file URL for an absolute path; characters outside the URL set are escaped.
    // A relative path is taken relative to the current directory.
    static URL fileURL(std::string_view path, bool isDirectory = false);

    bool isValid() const { return !m_string.empty(); }
    const std::string& absoluteString() const { return m_string; }

    // Lower-case scheme ("http"); the string keeps the case it was given in.
    const std::string& scheme() const { return m_scheme; }
    // Everything after "scheme:".
    std::string resourceSpecifier() const;

    bool hasAuthority() const { return m_hasAuthority; }
    // User and password of "user:password@host", percent-escapes decoded.
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    // The host without IPv6 brackets; empty when there is none.
    const std::string& host() const { return m_host; }
    std::optional<int> port() const { return m_port; }

    // The path with percent-escapes decoded and without a trailing "/" (except for "/"
    // itself), as the original platform's "path" gave it.
    std::string path() const;
    const std::string& percentEncodedPath() const { return m_path; }
    // The path with query: what goes on an HTTP request line ("/" when the path is empty).
    std::string pathAndQuery() const;
    std::string lastPathComponent() const;
    // The extension of the last path component without the dot ("" when none).
    std::string pathExtension() const;

    std::optional<std::string> query() const { return m_query; }
    std::optional<std::string> fragment() const { return m_fragment; }

    bool isFileURL() const { return m_scheme == "file"; }
    bool isHTTPFamily() const { return m_scheme == "http" || m_scheme == "https"; }

    // The URL without its fragment.
    URL withoutFragment() const;

    bool operator==(const URL& other) const { return m_string == other.m_string; }
    auto operator<=>(const URL& other) const { return m_string <=> other.m_string; }

private:
    static std::optional<URL> parseAbsolute(std::string_view text);

    std::string m_string;
    std::string m_scheme;
    bool m_hasAuthority { false };
    std::optional<std::string> m_userInfo;
    std::string m_host;
    std::optional<int> m_port;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

}
