#pragma once

// The cloud store client's small helpers on query texts, dictionaries and paths.

#include <map>
#include <string>
#include <string_view>

// "a=1&b=x%20y": pieces at "&", each split at "=" into a name and a value (the second
// part, unescaped as UTF-8), a later name replacing an earlier one; a piece without "="
// is left out.
std::map<std::string, std::string> dictionaryWithQueryString(std::string_view query);

// Every entry as "key=value", both escaped so that only letters, digits and "-", ".",
// "_", "~" stay, joined with "&" in the dictionary's order.
std::string urlRepresentation(const std::map<std::string, std::string>& dictionary);

// "/" becomes the empty text; any other path is lower-cased and in composed form (NFC),
// as the service compares paths.
std::string normalizedCloudStorePath(std::string_view path);
bool isEqualToCloudStorePath(std::string_view path, std::string_view other);
