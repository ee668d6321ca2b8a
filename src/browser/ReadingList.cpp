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
//
// Reader mode: the bundle's reader script cleans a pane's page into an article. The call
// "articleReader.init(n)" names the pane and what follows; the script reports its end with
// the command "readerFinished=n", posted to the pane's web view, whose handler reads aloud,
// translates or adds a launcher icon. The pane awaits that one completion from the moment
// it asks (browser/PageCommandGate.h). Two zoom steps change a pane's text size through the
// utility script.

#include "browser/ReadingList.h"

#include "browser/EveryPaneObserved.h"

#include "browser/BodyDownload.h"
#include "browser/FPFeedParser.h"
#include "browser/InPageScripts.h"
#include "browser/PaneControls.h"
#include "browser/ReadLaterImages.h"

#include "utilities/FlattenHTML.h"
#include "utilities/HTMLText.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/net/WebAddress.h"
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
    auto url = net::parseWebAddress(*link);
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

namespace {

void showBusyWithHalo(PaneState& pane)
{
    browser::showBusy(pane);
    browser::setHidden(pane.views().haloBrowserMenuButton, false);
}

// Asks the reader script to clean the pane's page and report back with `number`.
void startReader(ScreenPanes& panes, const ReadingListRoles& roles, int pane, int number)
{
    roles.reader.awaitReaderCompletion(pane, number);
    browser::evaluateLater(*panes.pane(pane), platform::format("articleReader.init(%d)", number));
}

}

ReadingList::ReadingList(ScreenPanes& panes, const ReadingListRoles& roles, const InPageScripts& scripts)
    : m_panes(panes),
      m_roles(roles),
      m_scripts(scripts),
      m_paneEvents(observeEveryPane(m_panes, *this))
{
}

void ReadingList::paneLoadAsked(int pane, const std::string&)
{
    setReaderActivated(pane, false);
    setRSSActivated(pane, false);
}

ReadingList::~ReadingList() = default;

std::string ReadingList::feedPageHTML(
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

void ReadingList::readRSS(int number)
{
    PaneState* state = m_panes.pane(number);
    if (!state)
        return;
    if (!m_roles.window.isDeviceConnected()) {
        m_roles.window.noNetworkAlert();
        return;
    }
    m_roles.document.endDocumentTyping();
    setReaderActivated(number, false);
    state->markReadable();
    browser::setHidden(m_roles.bar.readAloudButton(), false);
    browser::setHidden(state->views().logoGoogle, true);
    browser::setHidden(state->views().title, true);
    browser::setHidden(state->views().haloBrowserMenuButton, true);
    browser::setHidden(m_roles.bar.feedButton(), true);
    auto reader = m_roles.bar.readerButton();
    if (number == 3 && reader)
        m_roles.bar.animateButton(*reader);
    browser::setHidden(reader, true);
    browser::setHidden(state->views().webStop, false);
    if (state->views().activityInd)
        state->views().activityInd->startAnimating();
    browser::setNetworkActivity(true);

    std::size_t index = static_cast<std::size_t>(number - 1);
    m_hostname[index] = browser::committedHost(*state);
    if (!state->isGoingBack() && !state->isGoingForward() && !m_RSSfeeds[index].empty()) {
        state->setCurrentURL(m_RSSfeeds[index]);
        m_roles.panes.addCurrentURLToHistory(number);
    }
    m_RSSitems[index].clear();

    m_roles.window.notify(browser::paneNoticeTitle(number), "Loading RSS Feed...", 3.0);

    if (!m_feedParserDelegate) {
        // The parsers hold their delegate weakly and this list owns both; each call
        // checks that the list is still there.
        auto delegate = std::make_shared<FPFeedParserDelegate>();
        std::weak_ptr<ReadingList> weak = weak_from_this();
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
        m_feedParserDelegate = std::move(delegate);
    }
    auto parser = FPFeedParser::initWithFeedURL(m_RSSfeeds[index]);
    parser->setDelegate(m_feedParserDelegate);
    parser->setFeedParseType(FeedParseType::Full);
    parser->setConnectionType(FeedConnectionType::Asynchronous);
    m_feedParser[index] = parser;
    parser->parse();
}

void ReadingList::loadRSS()
{
    if (!m_roles.window.isDeviceConnected()) {
        m_roles.window.noNetworkAlert();
        return;
    }
    int current = m_panes.currentPane();
    if (current >= 1 && current <= 3)
        readRSS(current);
}

int ReadingList::paneOfParser(const FPFeedParser& parser) const
{
    for (int n = 1; n <= 3; ++n) {
        if (m_feedParser[static_cast<std::size_t>(n - 1)].get() == &parser)
            return n;
    }
    return 0;
}

bool ReadingList::isReadingFeed(int pane) const
{
    return pane >= 1 && pane <= 3 && m_feedParser[static_cast<std::size_t>(pane - 1)];
}

std::size_t ReadingList::feedEntriesSoFar(int pane) const
{
    return pane >= 1 && pane <= 3 ? m_RSSitems[static_cast<std::size_t>(pane - 1)].size() : 0;
}

const FPFeedParser* ReadingList::feedParser(int pane) const
{
    return pane >= 1 && pane <= 3 ? m_feedParser[static_cast<std::size_t>(pane - 1)].get() : nullptr;
}

const std::vector<std::shared_ptr<const FPFeedItem>>& ReadingList::RSSitems(int pane) const
{
    static const std::vector<std::shared_ptr<const FPFeedItem>> none;
    return pane >= 1 && pane <= 3 ? m_RSSitems[static_cast<std::size_t>(pane - 1)] : none;
}

const std::string& ReadingList::RSStitle(int pane) const
{
    static const std::string none;
    return pane >= 1 && pane <= 3 ? m_RSStitle[static_cast<std::size_t>(pane - 1)] : none;
}

bool ReadingList::isRSSActivated(int pane) const
{
    return pane >= 1 && pane <= 3 && m_isRSSActivated[static_cast<std::size_t>(pane - 1)];
}

void ReadingList::setRSSActivated(int pane, bool activated)
{
    if (pane >= 1 && pane <= 3)
        m_isRSSActivated[static_cast<std::size_t>(pane - 1)] = activated;
}

std::string ReadingList::RSSfeeds(int pane) const
{
    return pane >= 1 && pane <= 3 ? m_RSSfeeds[static_cast<std::size_t>(pane - 1)] : std::string();
}

void ReadingList::setRSSfeeds(int pane, const std::string& address)
{
    if (pane >= 1 && pane <= 3)
        m_RSSfeeds[static_cast<std::size_t>(pane - 1)] = address;
}

void ReadingList::feedParserDidStart(FPFeedParser&)
{
    platform::log("Started Parsing RSS feed");
}

void ReadingList::feedParser_didParseFeedInfo(FPFeedParser& parser, const FPFeedInfo& info)
{
    int number = paneOfParser(parser);
    if (!number)
        return;
    std::string title = info.title.value_or("");
    m_RSStitle[static_cast<std::size_t>(number - 1)] = title;
    browser::setTitle(*m_panes.pane(number), format("RSS - %@", title));
}

void ReadingList::feedParser_didParseFeedItem(FPFeedParser& parser, const FPFeedItem& item)
{
    int number = paneOfParser(parser);
    if (!number)
        return;
    m_RSSitems[static_cast<std::size_t>(number - 1)].push_back(std::make_shared<const FPFeedItem>(item));
}

void ReadingList::feedParser_didFailWithError(FPFeedParser& parser, const Error& error)
{
    platform::log(format("Finished Parsing With Error: %@", error.localizedDescription()));
    int number = paneOfParser(parser);
    if (!number)
        return;
    const std::size_t index = static_cast<std::size_t>(number - 1);
    m_feedParser[index].reset();
    m_RSSitems[index].clear();
    // The pane still shows its page: it comes to rest with that page's title, and the
    // person learns that the feed did not arrive.
    PaneState& state = *m_panes.pane(number);
    browser::showResting(state, number);
    browser::setTitleFromPage(state, weak_from_this());
    if (state.isRSSable())
        browser::setHidden(m_roles.bar.feedButton(), false);
    m_roles.window.notify(browser::paneNoticeTitle(number), "The RSS feed could not be loaded.", kFeedFailureNoticeTime);
}

void ReadingList::feedParserDidFinish(FPFeedParser& parser)
{
    int number = paneOfParser(parser);
    if (number) {
        std::size_t index = static_cast<std::size_t>(number - 1);
        const PaneViews& paneViews = m_panes.pane(number)->views();
        browser::setHidden(m_roles.bar.feedButton(), true);
        const std::string RSSHTMLPage = feedPageHTML(number, m_RSStitle[index], m_RSSitems[index], m_RSSHTMLtheme);
        m_isRSSActivated[index] = true;
        setReaderActivated(number, false);
        // No base URL: the page needs nothing from the bundle (its theme is inline and its
        // links absolute), and the load filter admits file addresses only inside the
        // documents folder.
        if (paneViews.webView)
            paneViews.webView->loadHTMLString_baseURL(RSSHTMLPage, std::nullopt);
        // The parser is still on the stack of this call; it keeps itself alive until it returns.
        m_feedParser[index].reset();
        m_RSSitems[index].clear();
    }
    m_roles.layout.resizeWebViews();
}

void ReadingList::readerWebsite(int number, ReaderFollowUp followUp)
{
    PaneState* state = m_panes.pane(number);
    if (!state)
        return;
    bool thenRead = followUp == ReaderFollowUp::TranslateOrReadAloud;

    browser::setHidden(m_roles.bar.readAloudButton(), false);
    browser::setHidden(m_roles.bar.readerButton(), true);
    m_roles.document.endDocumentTyping();
    browser::setHidden(state->views().logoGoogle, true);

    if (number == 3) {
        browser::evaluateLater(*state, m_scripts.readerJS());
        if (thenRead) {
            if (!isReaderActivated(3)) {
                startReader(m_panes, m_roles, number, 3);
            } else {
                // The page is clean already: read it aloud at once.
                m_roles.reader.readAloudPaneThree();
            }
            setReaderActivated(3, true);
        } else {
            startReader(m_panes, m_roles, number, 6);
            showBusyWithHalo(*state);
        }
        return;
    }

    m_roles.window.notify(browser::paneNoticeTitle(number), "Cleaning current Web page...", 3.0);
    setReaderActivated(number, true);
    std::string address;
    if (!isRSSActivated(number)) {
        auto shown = state->views().webView ? state->views().webView->request() : std::nullopt;
        address = shown ? shown->url().absoluteString() : std::string();
        m_hostname[static_cast<std::size_t>(number - 1)] = browser::committedHost(*state);
    } else {
        address = RSSfeeds(number);
    }
    state->setCurrentURL(address);
    m_roles.panes.addCurrentURLToHistory(number);

    browser::evaluateLater(*state, m_scripts.readerJS());
    if (thenRead) {
        startReader(m_panes, m_roles, number, number);
        return;
    }
    startReader(m_panes, m_roles, number, number + 3);
    if (number == 1)
        showBusyWithHalo(*state);
    else
        browser::showResting(*state, number);
}

void ReadingList::readerZoom(int number, ReaderZoom zoom)
{
    PaneState* state = m_panes.pane(number);
    if (!state)
        return;
    m_roles.document.endDocumentTyping();
    browser::evaluateLater(*state, m_scripts.utilsJS());
    browser::evaluateLater(*state, zoom == ReaderZoom::In ? "increaseFontSize()" : "decreaseFontSize()");
}

bool ReadingList::isReaderActivated(int pane) const
{
    return pane >= 1 && pane <= 3 && m_readerActivated[static_cast<std::size_t>(pane - 1)];
}

void ReadingList::setReaderActivated(int pane, bool activated)
{
    if (pane >= 1 && pane <= 3)
        m_readerActivated[static_cast<std::size_t>(pane - 1)] = activated;
}
