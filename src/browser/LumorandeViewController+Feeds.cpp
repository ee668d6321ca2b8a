// Feed pages: a pane's feed URL is read by a feed parser of its own, the entries are
// collected as they arrive, and at the end they are written into one HTML page that the
// pane loads. Each entry's heading links to the in-page command "RSSitemDetail", which
// opens the article in the neighbouring pane.
//
// A feed that cannot be read brings the pane back to rest with a notice.
//
// The feed is outside text placed into a page of ours: titles are escaped whole,
// summaries lose their tags and keep only their character entities, and only http and
// https links become entry links.

#include "mainscreen/LumorandeViewController.h"

#include "browser/FPFeedParser.h"
#include "browser/PaneControls.h"

#include "utilities/FlattenHTML.h"
#include "utilities/HTMLText.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

constexpr std::size_t kSummaryCharacters = 1000;
constexpr double kFeedFailureNoticeTime = 5.0;

// An entry's link as it may stand in the page's single-quoted command address, or nothing
// when it is no http or https address.
std::optional<std::string> entryLink(const std::optional<std::string>& link)
{
    if (!link)
        return std::nullopt;
    auto url = net::URL::parse(text::trimWhitespaceAndNewlines(*link));
    if (!url || !url->isHTTPFamily())
        return std::nullopt;
    std::string out;
    for (char c : url->absoluteString()) {
        switch (c) {
        case '\'':
            out += "%27";
            break;
        case '"':
            out += "%22";
            break;
        case '<':
            out += "%3C";
            break;
        case '>':
            out += "%3E";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

}

std::string LumorandeViewController::feedPageHTML(
    int number, const std::string& feedTitle, const std::vector<std::shared_ptr<const FPFeedItem>>& items, const std::string& theme)
{
    std::string page = format("<html><head><style>a {font-family:Verdana; font-size: 22px;text-decoration:none;color: #000055;} "
                              "p { font-family:Verdana; font-size: 20px;  margin: 25px 24px; border: 0px solid black;"
                              "text-align:left;text-justify:inter-word;}</style><title>RSS %@</title>",
        escapeHTMLText(feedTitle));
    page += theme;
    if (items.empty())
        page += "<div><h1>This RSS feed is empty.</h1>";
    const char* heading = number == 1 ? "h2" : "h1";
    for (const auto& item : items) {
        std::string when;
        if (item->date) {
            DateFormatter formatter;
            formatter.setDateFormat("hh:mm EEEE MMMM d");
            when = formatter.stringFromDate(*item->date);
        }
        page += format("<div><h4>%@</h4>", escapeHTMLText(when));
        page += "<a href='lumorande://RSSitemDetail";
        // An entry without a usable link still closes its address, so the rest of the
        // page is not swallowed by it; the command then has too few parts to open anything.
        if (auto link = entryLink(item->link))
            page += format("::link::%@::browser::%d", *link, number);
        page += format("'><%@>", heading);
        if (item->title)
            page += escapeHTMLText(*item->title);
        page += format("</a></%@><p>", heading);
        if (item->summary) {
            std::string summary = *item->summary;
            if (text::utf16Length(summary) > kSummaryCharacters)
                summary = text::prefix(summary, kSummaryCharacters) + "...";
            page += escapeHTMLTextKeepingEntities(::flattenHTML(summary));
        }
        page += "</p><br/></div>";
    }
    page += "</div></body></html>";
    return page;
}

void LumorandeViewController::readRSS(int number)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    if (!shell.isDeviceConnected) {
        noNetworkAlert("");
        return;
    }
    if (editor.isEditingScribel)
        hideKeyboard();
    state->isReaderActivated = false;
    state->isReadable = true;
    browser::setHidden(browser.readAloudButton, false);
    browser::setHidden(state->logoGoogle, true);
    browser::setHidden(state->title, true);
    browser::setHidden(state->haloBrowserMenuButton, true);
    browser::setHidden(browser.RSSButton, true);
    if (number == 3 && browser.readerButton)
        showButtonAnimation(*browser.readerButton);
    browser::setHidden(browser.readerButton, true);
    browser::setHidden(state->webStop, false);
    if (state->activityInd)
        state->activityInd->startAnimating();
    browser::setNetworkActivity(true);

    std::size_t index = static_cast<std::size_t>(number - 1);
    reading.hostname[index] = browser::evaluate(*state, "location.hostname");
    if (!state->isGoingBack && !state->isGoingForward && !state->RSSfeeds.empty()) {
        state->currentURL = state->RSSfeeds;
        addCurrentURLToHistory(number);
    }
    reading.RSSitems[index].clear();

    popupToastNotification_desc_displaytime(browser::paneNoticeTitle(number), "Loading RSS Feed...", 3.0);

    if (!reading.feedParserDelegate) {
        // The parsers hold their delegate weakly and the controller owns both; each call
        // checks that the controller is still there.
        auto delegate = std::make_shared<FPFeedParserDelegate>();
        std::weak_ptr<LumorandeViewController> weak = sharedAs<LumorandeViewController>();
        delegate->feedParserDidStart = [weak](FPFeedParser& parser) {
            if (auto self = weak.lock())
                self->feedParserDidStart(parser);
        };
        delegate->feedParser_didParseFeedInfo = [weak](FPFeedParser& parser, const FPFeedInfo& info) {
            if (auto self = weak.lock())
                self->feedParser_didParseFeedInfo(parser, info);
        };
        delegate->feedParser_didParseFeedItem = [weak](FPFeedParser& parser, const FPFeedItem& item) {
            if (auto self = weak.lock())
                self->feedParser_didParseFeedItem(parser, item);
        };
        delegate->feedParser_didFailWithError = [weak](FPFeedParser& parser, const Error& error) {
            if (auto self = weak.lock())
                self->feedParser_didFailWithError(parser, error);
        };
        delegate->feedParserDidFinish = [weak](FPFeedParser& parser) {
            if (auto self = weak.lock())
                self->feedParserDidFinish(parser);
        };
        reading.feedParserDelegate = std::move(delegate);
    }
    auto parser = FPFeedParser::initWithFeedURL(state->RSSfeeds);
    parser->setDelegate(reading.feedParserDelegate);
    parser->setFeedParseType(FeedParseType::Full);
    parser->setConnectionType(FeedConnectionType::Asynchronous);
    reading.feedParser[index] = parser;
    parser->parse();
}

void LumorandeViewController::loadRSS()
{
    if (!shell.isDeviceConnected) {
        noNetworkAlert("");
        return;
    }
    int current = shell.currentLumorandeViewId;
    if (current >= 1 && current <= 3)
        readRSS(current);
}

namespace {

int paneOfParser(const LumorandeViewController& controller, const FPFeedParser& parser)
{
    for (int n = 1; n <= 3; ++n) {
        if (controller.reading.feedParser[static_cast<std::size_t>(n - 1)].get() == &parser)
            return n;
    }
    return 0;
}

}

void LumorandeViewController::feedParserDidStart(FPFeedParser&)
{
    platform::log("Started Parsing RSS feed");
}

void LumorandeViewController::feedParser_didParseFeedInfo(FPFeedParser& parser, const FPFeedInfo& info)
{
    int number = paneOfParser(*this, parser);
    if (!number)
        return;
    std::string title = info.title.value_or("");
    reading.RSStitle[static_cast<std::size_t>(number - 1)] = title;
    browser::setTitle(*pane(number), format("RSS - %@", title));
}

void LumorandeViewController::feedParser_didParseFeedItem(FPFeedParser& parser, const FPFeedItem& item)
{
    int number = paneOfParser(*this, parser);
    if (!number)
        return;
    reading.RSSitems[static_cast<std::size_t>(number - 1)].push_back(std::make_shared<const FPFeedItem>(item));
}

void LumorandeViewController::feedParser_didFailWithError(FPFeedParser& parser, const Error& error)
{
    platform::log(format("Finished Parsing With Error: %@", error.localizedDescription()));
    int number = paneOfParser(*this, parser);
    if (!number)
        return;
    const std::size_t index = static_cast<std::size_t>(number - 1);
    reading.feedParser[index].reset();
    reading.RSSitems[index].clear();
    // The pane still shows its page: it comes to rest with that page's title, and the
    // person learns that the feed did not arrive.
    PaneState& state = *pane(number);
    browser::showResting(state, number);
    browser::setTitle(state, browser::evaluate(state, "document.title"));
    if (state.isRSSable)
        browser::setHidden(browser.RSSButton, false);
    popupToastNotification_desc_displaytime(browser::paneNoticeTitle(number), "The RSS feed could not be loaded.", kFeedFailureNoticeTime);
}

void LumorandeViewController::feedParserDidFinish(FPFeedParser& parser)
{
    int number = paneOfParser(*this, parser);
    if (number) {
        std::size_t index = static_cast<std::size_t>(number - 1);
        PaneState& state = *pane(number);
        browser::setHidden(browser.RSSButton, true);
        state.RSSHTMLPage = feedPageHTML(number, reading.RSStitle[index], reading.RSSitems[index], reading.RSSHTMLtheme);
        state.isRSSActivated = true;
        state.isReaderActivated = false;
        // No base URL: the page needs nothing from the bundle (its theme is inline and its
        // links absolute), and the load filter admits file addresses only inside the
        // documents folder.
        if (state.webView)
            state.webView->loadHTMLString_baseURL(state.RSSHTMLPage, std::nullopt);
        // The parser is still on the stack of this call; it keeps itself alive until it returns.
        reading.feedParser[index].reset();
        reading.RSSitems[index].clear();
    }
    resizeWebViews();
}
