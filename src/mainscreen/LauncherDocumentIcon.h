#pragma once

// What a document's launcher icon shows over its picture: the date it was saved and the
// beginning of its text. The library rows and the search results place the date
// differently; the rows shorten the text, the search results show it all (the view clips).

#include "library/LumoItem.h"
#include "platform/foundation/DateFormat.h"
#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

#include <cstddef>
#include <optional>
#include <string>

// `dates` comes from documentDateFormatter(): the icons of one row or result list share it,
// since making a formatter costs far more than writing a date with it.
void addDocumentDetails(platform::View& icon, const LumoItem& record, double dateX, std::optional<std::size_t> previewLength,
    const platform::DateFormatter& dates);

// The faces the date and the text are set in, and the date as the icon writes it.
platform::Font documentDateFont();
platform::Font documentPreviewFont();
platform::DateFormatter documentDateFormatter();
std::string documentDateText(platform::Date date);
