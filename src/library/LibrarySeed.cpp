#include "library/LibrarySeed.h"

#include "library/LibraryDate.h"

namespace library {

namespace {

// Fields every record the application makes carries, whatever its type.
LumoItem baseRecord(const char* title, const char* type, const char* identifier)
{
    LumoItem record;
    record.title = title;
    record.kType = type;
    record.kUUID = identifier;
    record.url1 = std::string();
    record.url2 = std::string();
    record.url3 = std::string();
    record.GPSLocation = "Unused";
    record.tags = "Unused";
    record.isEditable = true;
    record.offlineHTMLURL = std::string();
    record.language = "EnglishUs";
    record.scribelContent = std::string();
    // A fixed minute keeps the generated files the same from run to run; the generator
    // writes in UTC so the stored text is the same on every machine.
    record.date = parseLibraryDate("2024/01/01 09:00");
    return record;
}

}

std::vector<SeedRecord> bundleSeed(std::string_view helpText)
{
    LumoItem help = baseRecord(kHelpDocumentTitle, kTypeScribel, kHelpDocumentIdentifier);
    help.orderIndex = 0;
    help.scribelContent = std::string(helpText);
    help.scribelIDLastSession = 0; // a document names its own position

    LumoItem session = baseRecord(kLastSessionTitle, kTypeBookmark, kSeedSessionIdentifier);
    session.orderIndex = 0;
    session.scribelIDLastSession = help.orderIndex;

    return { { LibraryTable::Scribels, help }, { LibraryTable::Bookmarks, session } };
}

}
