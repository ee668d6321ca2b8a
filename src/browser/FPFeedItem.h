#pragma once

// FPFeedItem: one entry of a feed (an RSS item or an Atom entry).

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

struct FPFeedItem {
    std::optional<std::string> title;
    std::optional<std::string> link;
    std::optional<std::string> summary;
    std::optional<std::string> content;
    std::optional<platform::Date> date;

    // "\nFPFeedItem\n" and one line per field that is set.
    std::string description() const;
};
