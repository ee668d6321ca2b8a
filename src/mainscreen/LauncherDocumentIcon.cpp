/*
 * Builds what a document's launcher icon shows over its picture: a grey date label at a given x
 * and a read-only preview of the record's text below it, both ignoring touches so they reach the
 * icon.
 */
#include "mainscreen/LauncherDocumentIcon.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <memory>

using namespace platform;

Font documentDateFont()
{
    return Font("Verdana", 14);
}

Font documentPreviewFont()
{
    return Font("Verdana", 12);
}

DateFormatter documentDateFormatter()
{
    DateFormatter formatter;
    formatter.setDateStyle(DateFormatter::Style::Medium);
    formatter.setTimeStyle(DateFormatter::Style::Short);
    return formatter;
}

// Makes a new formatter on every call, so it suits a single date rather than a row of icons.
std::string documentDateText(Date date)
{
    return documentDateFormatter().stringFromDate(date);
}

void addDocumentDetails(
    View& icon, const LumoItem& record, double dateX, std::optional<std::size_t> previewLength, const DateFormatter& dates)
{
    auto date = std::make_shared<Label>(Rect(dateX, 20, 180, 25));
    date->setFont(documentDateFont());
    date->setBackgroundColor(Color::clear());
    date->setTextColor(Color::darkGrayColor());
    date->setUserInteractionEnabled(false);
    // A record without a date leaves the label empty.
    if (record.date)
        date->setText(dates.stringFromDate(*record.date));
    icon.addSubview(date);

    std::string text = record.scribelContent.value_or(std::string());
    // Length is counted in UTF-16 units: with a previewLength of 100, a 250-unit text is cut to
    // its first 100; with none, the text stays whole.
    if (previewLength && text::utf16Length(text) > *previewLength)
        text = text::prefix(text, *previewLength);
    auto preview = std::make_shared<TextView>(Rect(25, 45, 210, 150));
    preview->setFont(documentPreviewFont());
    preview->setBackgroundColor(Color::clear());
    preview->setTextColor(Color::darkGrayColor());
    preview->setEditable(false);
    preview->setUserInteractionEnabled(false);
    preview->setText(text);
    icon.addSubview(preview);
}
