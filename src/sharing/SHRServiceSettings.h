#pragma once

// Where the web-service sharers find their services: every host, key and secret comes
// from the settings file under "sharing.<service>.<name>". Each service is reached over
// https unless its "sharing.<service>.scheme" setting says "http". A service whose host
// is not set is not configured, and its requests have no URL.

#include "platform/net/URL.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Settings groups of the services.
inline constexpr const char* kSHRMicroBlogService = "microblog";
inline constexpr const char* kSHRImageHostService = "image_host";
inline constexpr const char* kSHRShortenerService = "shortener";
inline constexpr const char* kSHRBookmarksService = "bookmarks";
inline constexpr const char* kSHRFeedReaderService = "feed_reader";
inline constexpr const char* kSHRReadingListService = "reading_list";
inline constexpr const char* kSHRReadLaterService = "read_later";
inline constexpr const char* kSHRBookmarkBoardService = "bookmark_board";
inline constexpr const char* kSHRBlogService = "blog";
inline constexpr const char* kSHRNotesService = "notes";

// "sharing.<service>.<name>", or the empty text.
std::string shrServiceSetting(std::string_view service, std::string_view name);
// "https", or "http" when the service's scheme setting says so.
std::string shrServiceScheme(std::string_view service);
// scheme "://" host-setting path; nothing when the host setting is empty or the result is
// not a URL. `path` starts with "/" and is already escaped for a URL.
std::optional<platform::net::URL> shrServiceURL(std::string_view service, std::string_view hostSetting, std::string_view path);
// The full names ("sharing.<service>.<name>") of those named settings of the service that
// hold no value, in the order given.
std::vector<std::string> shrServiceMissingSettings(std::string_view service, std::initializer_list<std::string_view> names);
