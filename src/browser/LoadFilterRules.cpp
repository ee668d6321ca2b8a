// The load filter's scheme and host rules past the first refusals (BrowserRules.h): the
// blank page the panes load themselves, mail links (a composer, never a load), feed links
// (read as a feed), links to a place in the page on its own host, and the DOM-ready
// poller's report. And its routing of command URLs: the application's command URLs a
// pane's web view is about to load go to processURL when the pane takes them from where
// they come (PageCommandGate.h); they are never loaded.

#include "browser/LoadFilterSteps.h"

#include "browser/BrowserRules.h"
#include "browser/PageCommandGate.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "platform/services/MailComposeViewController.h"
#include "utilities/HTMLText.h"

using namespace platform;

namespace {

// Where a command URL that a pane's web view is about to load comes from.
browser::CommandOrigin navigationOrigin(
    bool isRSSActivated, WebView& webView, const net::URLRequest& request, WebViewNavigationType navigationType)
{
    browser::CommandOrigin origin;
    origin.route = browser::CommandRoute::Navigation;
    origin.mainFrame = !request.mainDocumentURL() || *request.mainDocumentURL() == request.url();
    origin.linkClicked = navigationType == WebViewNavigationType::LinkClicked;
    // The feed page is an HTML string loaded without a base address.
    auto shown = webView.request();
    origin.onFeedPage = isRSSActivated && shown && shown->url().absoluteString() == "about:blank";
    return origin;
}

}

// ---- Command routing ----

bool LoadFilter::routeCommand(const loadfilter::Load& load)
{
    if (load.pane
        && m_roles.commands.takesCommand(load.number, load.address,
            navigationOrigin(m_roles.feeds.isRSSActivated(load.number), load.webView, load.request, load.navigationType)))
        m_roles.commands.processURL(load.address);
    return false;
}

// ---- Scheme and host rules ----

void LoadFilter::composeMail(const loadfilter::Load& load)
{
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setToRecipients({ load.url.resourceSpecifier() });
    composer->setMessageBody({}, true);
    std::string feedback = browser::feedbackAddress();
    if (feedback.empty() || !text::contains(load.address, feedback)) {
        m_roles.notices.presentMailComposer(composer);
        return;
    }
    // The feedback mail names the page the reader could not parse; the page is asked without
    // waiting on it, and the composer comes up with its answer.
    askPage(load.webView, "document.getElementById('ktitle').getAttribute('href')",
        // Runs only while the filter lives (askPage), so it may use it.
        [this, composer](PaneState&, WebView&, const std::string& link) {
            if (m_roles.attention.isEditingMail())
                return;
            composer->setMessageBody(
                format("Hey Lumorande team, <br/><br/> This page can't be parsed by your reader, please, fix it. Thanks! ;) <br/><br/> %@",
                    escapeHTMLText(link)),
                true);
            m_roles.notices.presentMailComposer(composer);
        });
}

loadfilter::Verdict LoadFilter::schemeRules(const loadfilter::Load& load)
{
    if (load.address == "about:blank" && m_isLoadingBlank) {
        m_isLoadingBlank = false;
        return true;
    }
    if (load.url.scheme() == "mailto") {
        if (load.pane && isPersonsPageAct(load) && MailComposeViewController::canSendMail())
            composeMail(load);
        return false;
    }
    if (load.pane && browser::isFeedLink(load.url)) {
        if (!isPersonsPageAct(load))
            return false; // A frame or a script never turns the pane into a feed page.
        m_roles.bars.setURLBarText(load.address);
        m_roles.feeds.setRSSfeeds(load.number, load.address);
        m_roles.feeds.readRSS(load.number);
        return false;
    }
    return std::nullopt;
}

namespace loadfilter {

bool isSameHostFragment(const Load& load)
{
    if (!load.url.fragment() || !load.pane)
        return false;
    // The page's address as the view committed it: asking the page would wait on its scripts.
    auto shown = load.webView.request();
    if (!shown)
        return false;
    const std::string pageHost = shown->url().host();
    return !pageHost.empty() && text::toLowerASCII(load.url.host()) == text::toLowerASCII(pageHost);
}

Verdict domReadyReport(const Load& load)
{
    // The report itself arrives as a message of the view's own scripts; a navigation to its
    // address is what a page would do to fake it.
    return browser::isDOMReadyScheme(load.url) ? Verdict(false) : std::nullopt;
}

}
