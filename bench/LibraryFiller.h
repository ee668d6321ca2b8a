#pragma once

// The library benchmarks' records: deterministic titles made of a few common words (so that
// a typed prefix matches some rows), spread over the four tables as a person's library is,
// written in one transaction; and each record's picture in its item folder, as the
// application saves it.

#include "library/DbManager.h"
#include "library/ItemFolders.h"
#include "library/LibrarySchema.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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

// A record's identifier in the form the application gives them (item folders are named so).
inline std::string libraryIdentifierFor(int n)
{
    char identifier[40];
    std::snprintf(identifier, sizeof identifier, "%08x-0000-4000-8000-%012x", 0xbe7c4000u, unsigned(n));
    return identifier;
}

inline LumoItem libraryRecordFor(int n, int orderIndex)
{
    static const char* const types[] = { "bookmark", "RSS", "readLater", "scribel" };
    LumoItem item;
    item.title = libraryTitleFor(n);
    item.url1 = "https://example.org/page/" + std::to_string(n);
    item.url2 = std::string();
    item.url3 = std::string();
    item.kUUID = libraryIdentifierFor(n);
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

// A record's picture as the application saves it: a page drawn small (a coloured heading,
// lines of words, a photograph) under the library's border, 230 x 240 points, PNG. `variant`
// picks one of a few different pages.
inline platform::Data benchThumbnail(int variant)
{
    using namespace platform;
    auto context = BitmapContext::createForImage(Size { 230, 240 });
    if (!context)
        return {};
    unsigned x = unsigned(variant) * 2654435761u + 12345u;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return (x >> 16) & 0x7FFF;
    };
    context->setFillColor(Color::grey(1));
    context->fillRect(Rect(0, 0, 230, 240));
    context->setFillColor(Color::rgb(double(next() % 200) / 255, double(next() % 200) / 255, double(next() % 200) / 255));
    context->fillRect(Rect(8, 8, 214, 28));
    for (int line = 0; line < 12; ++line) {
        double at = 10;
        while (at < 210) {
            const double word = 6 + double(next() % 30);
            context->setFillColor(Color::grey(0.2));
            context->fillRect(Rect(at, 44 + line * 9, std::min(word, 220 - at), 5));
            at += word + 4;
        }
    }
    for (int cy = 0; cy < 22; ++cy) {
        for (int cx = 0; cx < 53; ++cx) {
            context->setFillColor(Color::rgb(double(next() % 255) / 255, double(next() % 255) / 255, double(next() % 255) / 255));
            context->fillRect(Rect(10 + cx * 4, 156 + cy * 4, 4, 4));
        }
    }
    if (auto border = Image::named("thumbborder.png"))
        context->drawImage(*border, Rect(0, 0, border->size().width, border->size().height));
    auto picture = context->makeUIImage();
    auto png = picture ? picture->pngData() : Result<Data>(Error::withDescription("no picture"));
    return png.ok() ? png.value() : Data {};
}

// Every record's picture file in its item folder under the documents folder. The files hold
// one of a few pictures each, as hard links, so that a library of 100,000 pictures takes
// the room of a few; each record still has a file of its own.
inline bool writeBenchThumbnails(int records)
{
    using namespace platform;
    constexpr int kVariants = 16;
    const std::string documents = Folders::documents();
    const std::string pictures = documents + "/.bench-thumbnails";
    if (!FileManager::createDirectory(pictures, Intermediates::Create).ok())
        return false;
    for (int variant = 0; variant < kVariants; ++variant) {
        const Data png = benchThumbnail(variant);
        if (png.empty() || !FileManager::writeData(pictures + "/" + std::to_string(variant) + ".png", png).ok())
            return false;
    }
    for (int n = 0; n < records; ++n) {
        const std::string identifier = libraryIdentifierFor(n);
        const std::string folder = documents + "/" + *library::itemFolderPath(identifier);
        if (!FileManager::createDirectory(folder, Intermediates::Create).ok())
            return false;
        const std::string source = pictures + "/" + std::to_string(n % kVariants) + ".png";
        const std::string target = documents + "/" + *library::thumbnailPath(identifier);
        if (::link(source.c_str(), target.c_str()) != 0)
            return false;
    }
    return true;
}

}
