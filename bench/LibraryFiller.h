#pragma once

// The library benchmarks' records: deterministic titles made of a few common words (so that
// a typed prefix matches some rows), spread over the four tables as a person's library is,
// written in one transaction.

#include "library/DbManager.h"
#include "library/LibrarySchema.h"
#include "platform/foundation/Folders.h"

#include <string>

namespace bench {

inline std::string libraryTitleFor(int n)
{
    static const char* const words[] = { "river", "guide", "notes", "weather", "city", "garden", "market", "history", "music", "travel",
        "recipes", "science", "news", "photo", "letters", "maps" };
    unsigned x = static_cast<unsigned>(n) * 2654435761u;
    std::string title;
    for (int i = 0; i < 3; ++i) {
        if (i)
            title += ' ';
        title += words[(x >> (i * 5)) % 16];
    }
    return title + " " + std::to_string(n);
}

inline LumoItem libraryRecordFor(int n, int orderIndex)
{
    static const char* const types[] = { "bookmark", "RSS", "readLater", "scribel" };
    LumoItem item;
    item.title = libraryTitleFor(n);
    item.url1 = "https://example.org/page/" + std::to_string(n);
    item.url2 = std::string();
    item.url3 = std::string();
    item.kUUID = "bench-" + std::to_string(n);
    item.GPSLocation = "Unused";
    item.tags = "Unused";
    item.kType = types[n % 4];
    item.orderIndex = orderIndex;
    item.isEditable = true;
    item.offlineHTMLURL = std::string();
    item.language = "EnglishUs";
    item.scribelContent = n % 4 == 3 ? std::string(400, 'x') : std::string();
    item.date = platform::Date { 1700000000.0 + n };
    item.visits = n % 37;
    return item;
}

// Writes a library file `fileName` in the documents folder (under the folder root set now)
// holding `records` records, a quarter in each table; its path.
inline std::string writeBenchLibrary(const std::string& fileName, int records)
{
    const std::string path = platform::Folders::documents() + "/" + fileName;
    (void)library::writeLibraryFile(path, {});
    DbManager store;
    store.initDb(fileName);
    store.beginTransaction();
    for (int n = 0; n < records; ++n) {
        const library::LibraryTable table = library::kLibraryTables[static_cast<std::size_t>(n % 4)];
        store.saveRecordLumorandeDB_parent_tableName(libraryRecordFor(n, n / 4), nullptr, library::tableName(table));
    }
    store.commitTransaction();
    return path;
}

}
