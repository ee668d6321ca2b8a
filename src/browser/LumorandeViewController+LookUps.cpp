// Look-ups of the remembered web selection in a search engine, an encyclopedia or a
// dictionary. The result opens in a neighbouring pane so that the page the text came from
// stays in view: pane 2 from panes 1 and 3, pane 3 from pane 2, and always pane 3 while a
// document is being edited. The selection is escaped as a query value before it joins the
// address, and only http and https addresses are loaded. Without a selection there is
// nothing to look up: the service's own site opens in pane 3 instead.

#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneControls.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Settings.h"
#include "platform/net/URL.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

constexpr const char* kBritishLanguage = "EnglishGb";

// The sites British English uses instead of its entries in the language table.
std::string defaultSearchSite()
{
    return "http://" + Settings::string("lookup.search_host_stem") + ".com";
}

std::string defaultEncyclopediaSite()
{
    return "http://en." + Settings::string("lookup.encyclopedia_host");
}

std::string settingsSite(const char* key)
{
    return "http://" + Settings::string(key);
}

bool isDictionaryWithQuery(const std::string& language)
{
    return language == "Catalan" || language == "Valencian" || language == "Galician";
}

// The request for a look-up, or nothing when the address is not a web address.
std::optional<net::URLRequest> lookUpRequest(const std::string& address)
{
    auto url = net::URL::parse(address);
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) {
        platform::log("The look-up address is not a web address.");
        return std::nullopt;
    }
    return browser::pageRequest(*url);
}

void prepareTarget(LumorandeViewController& controller, PaneState& pane, int number, const std::string& address)
{
    browser::setHidden(pane.webStop, false);
    controller.hideBrowserButtons(number);
    if (pane.activityInd)
        pane.activityInd->startAnimating();
    browser::setNetworkActivity(true);
    browser::setHidden(pane.title, true);
    browser::setHidden(pane.haloBrowserMenuButton, true);
    browser::stopQuietly(controller, pane);
    pane.webViewLoads = 0;
    pane.DOMloaded = false;
    pane.lastRequest.reset();
    pane.currentURL = address;
    controller.addCurrentURLToHistory(number);
}

}

void LumorandeViewController::lookUpSelectedWebText(
    const std::string& site, const char* pathFormat, bool clearsSelection, const std::string& homePage)
{
    if (halo().selectedWebText().empty()) {
        openURLInNewWindow(homePage);
        return;
    }
    if (!shell.isDeviceConnected) {
        noNetworkAlert("");
        return;
    }

    std::string address = format(pathFormat, site, escapeComponent(halo().selectedWebText()));
    std::optional<net::URLRequest> request = lookUpRequest(address);

    if (documentEditor().isEditing()) {
        shell.currentLumorandeViewId = 3;
        PaneState& target = *pane(3);
        prepareTarget(*this, target, 3, address);
        if (request && target.webView)
            target.webView->loadRequest(*request);
        contextToolBarAnimation();
        if (documentEditor().textView())
            documentEditor().textView()->resignFirstResponder();
    } else {
        int number = shell.currentLumorandeViewId == 2 ? 3 : 2;
        PaneState& target = *pane(number);
        if (target.browserView && target.browserView->isHidden())
            toggleBrowserView(number);
        contextToolBarAnimation();
        prepareTarget(*this, target, number, address);
        delayedReset(number, request);
    }

    if (clearsSelection)
        halo().clearSelectedWebText();
}

void LumorandeViewController::googleContextMenu()
{
    const std::string site
        = readAloudFeature().TTSLang() == kBritishLanguage ? defaultSearchSite() : lumorandeGlobals().searchEngineSiteURL;
    lookUpSelectedWebText(site, "%@/search?q=%@", true, lumorandeGlobals().searchEngineSiteURL);
}

void LumorandeViewController::bingContextMenu()
{
    lookUpSelectedWebText(settingsSite("lookup.bing_host"), "%@/search?q=%@", true, settingsSite("lookup.bing_host"));
}

void LumorandeViewController::yahooContextMenu()
{
    lookUpSelectedWebText(settingsSite("lookup.yahoo_host"), "%@/search?p=%@", true, settingsSite("lookup.yahoo_host"));
}

void LumorandeViewController::wikiContextMenu()
{
    const std::string site
        = readAloudFeature().TTSLang() == kBritishLanguage ? defaultEncyclopediaSite() : lumorandeGlobals().encyclopediaSiteURL;
    lookUpSelectedWebText(site, "%@/?search=%@", false, lumorandeGlobals().encyclopediaSiteURL);
}

void LumorandeViewController::dictionaryContextMenu()
{
    // The Catalan and Galician dictionaries' addresses end in the query key that takes the word.
    const char* pathFormat = isDictionaryWithQuery(readAloudFeature().TTSLang()) ? "%@%@" : "%@/%@";
    lookUpSelectedWebText(lumorandeGlobals().dictionarySiteURL, pathFormat, false, lumorandeGlobals().dictionarySiteURL);
}
