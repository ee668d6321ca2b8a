// The load filter's scheme and host rules past the first refusals (BrowserRules.h): the
// blank page the panes load themselves, mail links (a composer, never a load), feed links
// (read as a feed), links to a place in the page on its own host, and the DOM-ready
// poller's report.

#include "browser/LoadFilterSteps.h"

#include "browser/BrowserRules.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/ui/TextField.h"
#include "utilities/HTMLText.h"

using namespace platform;

namespace loadfilter {

namespace {

void composeMail(LumorandeViewController& c, const Load& load)
{
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setMailComposeDelegate(std::weak_ptr<MailComposeDelegate>(c.sharedAs<LumorandeViewController>()));
    composer->setToRecipients({ load.url.resourceSpecifier() });
    std::string body;
    std::string feedback = browser::feedbackAddress();
    if (!feedback.empty() && text::contains(load.address, feedback)) {
        std::string link = load.webView.stringByEvaluatingJavaScriptFromString("document.getElementById('ktitle').getAttribute('href')");
        body = format("Hey Lumorande team, <br/><br/> This page can't be parsed by your reader, please, fix it. Thanks! ;) <br/><br/> %@",
            escapeHTMLText(link));
    }
    composer->setMessageBody(body, true);
    c.presentModalViewController(composer, true);
}

}

Verdict schemeRules(LumorandeViewController& c, const Load& load)
{
    if (load.address == "about:blank" && c.browser.isLoadingBlank) {
        c.browser.isLoadingBlank = false;
        return true;
    }
    if (load.url.scheme() == "mailto") {
        if (load.pane && isPersonsPageAct(load) && MailComposeViewController::canSendMail())
            composeMail(c, load);
        return false;
    }
    if (load.pane && browser::isFeedLink(load.url)) {
        if (!isPersonsPageAct(load))
            return false; // A frame or a script never turns the pane into a feed page.
        if (c.views.URLToolBarTextField)
            c.views.URLToolBarTextField->setText(load.address);
        load.pane->RSSfeeds = load.address;
        c.readRSS(load.number);
        return false;
    }
    return std::nullopt;
}

bool isSameHostFragment(const Load& load)
{
    if (!load.url.fragment() || !load.pane)
        return false;
    std::string pageHost = load.webView.stringByEvaluatingJavaScriptFromString("location.hostname");
    return !pageHost.empty() && text::toLowerASCII(load.url.host()) == text::toLowerASCII(pageHost);
}

Verdict domReadyReport(LumorandeViewController&, const Load& load)
{
    // The report itself arrives as a message of the view's own scripts; a navigation to its
    // address is what a page would do to fake it.
    return browser::isDOMReadyScheme(load.url) ? Verdict(false) : std::nullopt;
}

}
