#pragma once

// LumoItem: one library record. Bookmarks, feeds, read-later pages, documents and the
// saved session are all this one type, stored as one row of one of the four library
// tables (see DbManager) and shown as one launcher icon.
//
// A plain record: text and date fields may be absent (std::nullopt), which the store
// keeps apart from empty text; numbers start at 0. The comment on each field names the
// table column that stores it.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The session record's scribelIDLastSession when no document was open.
inline constexpr std::int32_t NoOpenScribelTag = 555555;

// Record types (column "type").
inline constexpr const char* kTypeBookmark = "bookmark";
inline constexpr const char* kTypeRSS = "RSS";
inline constexpr const char* kTypeReadLater = "readLater";
inline constexpr const char* kTypeScribel = "scribel";

// The table that keeps the records of a type, or null for any other type.
inline const char* tableForRecordType(std::string_view type)
{
    if (type == kTypeBookmark)
        return "bookmarks_table";
    if (type == kTypeScribel)
        return "scribels_table";
    if (type == kTypeRSS)
        return "RSS_table";
    if (type == kTypeReadLater)
        return "readlater_table";
    return nullptr;
}

// Title of the record that keeps the last session in bookmarks_table.
inline constexpr const char* kLastSessionTitle = "Last Session";

struct LumoItem {
    std::int32_t pk { 0 }; // bookmarkId: the row key, set by the store
    std::optional<std::string> title; // title
    std::optional<std::string> url1; // url1
    std::optional<std::string> url2; // url2
    std::optional<std::string> url3; // url3
    std::int32_t dragbarPosY1 { 0 }; // dragbarPosY1
    std::int32_t dragbarPosY2 { 0 }; // dragbarPosY2
    std::int32_t dragbarPosY3 { 0 }; // dragbarPosY3
    std::int32_t triViewActivated { 0 }; // triViewActivated
    std::optional<std::string> GPSLocation; // GPSLocation
    std::optional<platform::Date> date; // date, kept to the minute
    std::optional<std::string> tags; // tags
    std::int32_t likeit { 0 }; // likeit
    std::int32_t visits { 0 }; // visits: written on insert, never read back
    std::optional<std::string> kType; // type
    std::int32_t parentId { 0 }; // parentId
    std::int32_t isFolder { 0 }; // isFolder
    std::int32_t orderIndex { 0 }; // orderIndex: the icon's place in its row
    std::optional<std::string> kUUID; // thumbnail: the identifier naming the item folder
    std::int32_t level { 0 }; // not stored
    bool isEditable { false }; // isEditable
    std::optional<std::string> offlineHTMLURL; // offlineHTML
    std::optional<std::string> language; // language
    std::optional<std::string> scribelContent; // scribelContent
    std::int32_t scribelOriginX { 0 }; // scribelOriginX
    std::int32_t scribelOriginY { 0 }; // scribelOriginY
    std::int32_t scribelMaximized { 0 }; // scribelMaximized
    std::int32_t scribelIDLastSession { 0 }; // scribelIDLastSession

    bool operator==(const LumoItem&) const = default;
};

// The saved session is kept as a bookmark but is not one the person made: the launcher
// shows no icon for it.
inline bool isSessionRecord(const LumoItem& record)
{
    return record.kType == std::optional<std::string>(kTypeBookmark) && record.title == std::optional<std::string>(kLastSessionTitle);
}
