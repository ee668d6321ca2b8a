#pragma once

// The rows the bundle's prebuilt library starts with: the help document, and a session
// record that names it as the open document, so the first start opens the help in the
// editor. Made by the generator in tools/ and checked against the bundle by the tests.

#include "library/LibrarySchema.h"
#include "library/LumoItem.h"

#include <string>
#include <string_view>
#include <vector>

namespace library {

inline constexpr const char* kHelpDocumentTitle = "How to use Tellora";
inline constexpr const char* kHelpDocumentIdentifier = "6A1F0C3E-92B4-4D57-8E21-7C5B3A9D04F6";
inline constexpr const char* kSeedSessionIdentifier = "C4D1E2F3-5A6B-4C7D-9E8F-0A1B2C3D4E5F";

struct SeedRecord {
    LibraryTable table;
    LumoItem record;
};

// `helpText` is the help document's Markdown text.
std::vector<SeedRecord> bundleSeed(std::string_view helpText);

}
