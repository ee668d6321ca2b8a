#pragma once

// FPFeedInfo: what a feed says about itself (its channel or feed element).

#include <optional>
#include <string>

struct FPFeedInfo {
    std::optional<std::string> title;
    std::optional<std::string> link;
    std::optional<std::string> summary;

    // "\nFPFeedInfo\n" and one line per field that is set.
    std::string description() const;
};
