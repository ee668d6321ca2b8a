/*
 * Builds the New Tab page as one HTML string: a fixed style sheet and heading, then one list item
 * per record that yields a link, then the closing tags. tileLink decides which addresses may
 * become links, relying on isInsideDocuments to keep file links within the documents folder, and
 * tileLabel shortens long titles. Records that give no link are logged and dropped, so the page
 * can hold fewer tiles than records.
 */
#include "browser/TopSitesPage.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/net/WebAddress.h"
#include "utilities/HTMLText.h"

#include <optional>

using namespace platform;

namespace {

// A title of up to 24 UTF-16 units shows whole; a longer one becomes text::prefix(title, 25)
// followed by "...", so a 30-unit title shows its first 25 and the dots.
constexpr std::size_t kWholeTitleLength = 24;
constexpr std::size_t kCutTitleLength = 25;

constexpr const char* kTopSitesStyle
    = "html, body, div, h1, h2, h3, h4, h5, h6, ul, ol, dl, li, dt, dd, p, blockquote, pre, form, fieldset, table, th, td "
      "{ margin: 0; padding: 0; } "
      "body { color: #333; font: 12px/18px Verdana, Helvetica, Arial, sans-serif; } "
      "h1 { font-size: 1.667em; } h2 { font-size: 1.5em; } h3 { font-size: 1.333em; } h4 { font-size: 1.167em; } "
      "h5, h6 { font-size: 1em; } "
      "a { color: #333; } a:hover { text-decoration: none; } "
      "p, ul, ol, dl, table { margin-bottom: 18px; } "
      "ul, ol, dd { margin-left: 36px; } "
      ".clearing { clear: both; } "
      ".last { margin-bottom: 0; } "
      ".screenReader { left: -9999px; position: absolute; top: -9999px; } "
      "div#container { margin: 20px auto 0; overflow: hidden; width: 768px; } "
      "ul#filter { float: left; font-size: 18px; list-style: none; margin-left: 0; width: 100%; } "
      "ul#filter li { float: left; line-height: 16px; margin-right: 25px; padding-right: 25px; } "
      "ul#filter li:last-child { border-right: none; margin-right: 0; padding-right: 0; } "
      "ul#filter a { color: #999; text-decoration: none; } "
      "ul#filter li.current a, ul#filter a:hover { text-decoration: underline; } "
      "ul#filter li.current a { color: #333; font-weight: 700; } "
      "ul#portfolio { float: left; list-style: none; margin-left: 0; width: 760px; } "
      "ul#portfolio li { float: left; margin: 0 5px 5px 0; padding: 5px; width: 230px; } "
      "ul#portfolio a { display: block; width: 100%; } "
      "ul#portfolio a:hover { text-decoration: none; } "
      "ul#portfolio img { display: block; padding-bottom: 5px; }";

bool isInsideDocuments(const std::string& path)
{
    // The trailing slash keeps a sibling folder whose name merely starts with the documents
    // folder's name from passing the prefix test.
    const std::string documents = Folders::documents() + "/";
    if (!text::hasPrefix(path, documents))
        return false;
    // Folders::guardedPath must also accept the rest of the path, taken relative to the documents
    // folder; the prefix alone is not enough.
    return Folders::guardedPath(Folders::documents(), path.substr(documents.size())).ok();
}

// The record's page as a tile may link to it: web addresses, and the library's own files
// inside the documents folder (as file URLs or plain paths). Anything else (scripts, other
// local files, unknown schemes) gets no tile.
std::optional<std::string> tileLink(const std::string& address)
{
    // A string that parses as a web address is judged only by its scheme and, for file URLs, its
    // path; it never reaches the plain-path test below.
    if (auto url = net::parseWebAddress(address)) {
        if (url->isHTTPFamily() || (url->isFileURL() && isInsideDocuments(url->path())))
            return url->absoluteString();
        return std::nullopt;
    }
    // A plain absolute path goes into the tile unchanged, not turned into a file URL.
    if (text::hasPrefix(address, "/") && isInsideDocuments(address))
        return address;
    return std::nullopt;
}

std::string tileLabel(const std::string& title)
{
    if (text::utf16Length(title) <= kWholeTitleLength)
        return title;
    return format("%@...", text::prefix(title, kCutTitleLength));
}

}

namespace browser {

std::string topSitesPage(const std::vector<LumoItem>& records)
{
    std::string html = format("<html><head><style>%@</style></head><title>New Tab</title><body><div id='container'>"
                              "<ul id='filter'><li class='current'>Most Visited</li></ul><ul id='portfolio'>",
        kTopSitesStyle);
    for (const LumoItem& record : records) {
        auto link = tileLink(record.url1.value_or(std::string()));
        if (!link) {
            log("Top sites: no tile for an address that is not a web page or a library file");
            continue;
        }
        // Only an identifier of the UUID form names an item folder.
        const std::string identifier = record.kUUID.value_or(std::string());
        // An identifier not in UUID form leaves the image's src empty rather than building a
        // folder path from it.
        const std::string thumbnail
            = Folders::isUUIDForm(identifier) ? format(".lumorande_docs/%@/thumbnail.png", identifier) : std::string();
        // tileLabel cuts the title before escaping, so the dots count toward the cut and escaped
        // entities do not.
        html += format("<li class='all'> <a href='%@'><img src='%@' height='230' width='230'>%@</a></li>", escapeHTMLText(*link),
            escapeHTMLText(thumbnail), escapeHTMLText(tileLabel(record.title.value_or(std::string()))));
    }
    // With no records, or none that gives a link, the page is just the style, the Most Visited
    // heading and an empty list.
    html += "</ul></div></body></html>";
    return html;
}

}
