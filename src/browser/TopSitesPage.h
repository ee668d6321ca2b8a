#pragma once

// The New Tab page: a generated page of the library's most visited records, one tile per
// record with its thumbnail and title, meant to load with the documents folder as base URL
// so that the tiles' relative thumbnail paths resolve.
//
// Titles and addresses come from the library, where they were taken from web pages, so
// they are escaped before they go into the page, and a tile links only to a web address or
// to one of the library's own files inside the documents folder.

#include "library/LumoItem.h"

#include <string>
#include <vector>

namespace browser {

// The address the New Tab page shows in the URL bar.
constexpr const char* kTopSitesAddress = "lumorande://TopSites";

// The page for these records, most visited first.
std::string topSitesPage(const std::vector<LumoItem>& records);

}
