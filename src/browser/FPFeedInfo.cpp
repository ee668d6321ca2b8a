/*
 * Builds text dumps of a feed's info and of one entry, one labelled line per field that is set,
 * through platform::format's "%@".
 */
#include "browser/FPFeedInfo.h"

#include "browser/FPFeedItem.h"

#include "platform/foundation/Format.h"

using platform::format;

std::string FPFeedInfo::description() const
{
    std::string text = "\nFPFeedInfo\n";
    if (title)
        text += format("Title:     %@\n", *title);
    if (link)
        text += format("Link:      %@\n", *link);
    // The last line of the dump ends without a newline.
    if (summary)
        text += format("Summary:   %@", *summary);
    return text;
}

std::string FPFeedItem::description() const
{
    std::string text = "\nFPFeedItem\n";
    if (title)
        text += format("Title:     %@\n", *title);
    if (link)
        text += format("Link:      %@\n", *link);
    // The date is wrapped in a platform::Value so that "%@" can format it.
    if (date)
        text += format("Date:      %@\n", platform::Value(*date));
    if (summary)
        text += format("Summary:   %@\n", *summary);
    if (content)
        text += format("Content:   %@", *content);
    return text;
}
