/*
 * Builds a look-up address from a site, a path format and the escaped selected web text, then
 * loads it in a pane beside the current one, or in pane 3 while a document is edited. The search
 * and encyclopedia sites come from settings for British English and from the setters otherwise,
 * and the dictionary path format depends on the reading language.
 */
#include "browser/LookUps.h"

#include "browser/PaneControls.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Settings.h"
#include "platform/net/URL.h"

using namespace platform;

namespace {

// For this reading language, search and encyclopedia use the settings-built sites below.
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
    // These dictionaries' sites end in a query key, so the word is appended without a slash.
    return language == "Catalan" || language == "Valencian" || language == "Galician";
}

// The request for a look-up, or nothing when the address is not a web address.
std::optional<net::URLRequest> lookUpRequest(const std::string& address)
{
    auto url = net::URL::parse(address);
    // A bad address is logged and nullopt goes on to the host, which then loads nothing.
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) {
        platform::log("The look-up address is not a web address.");
        return std::nullopt;
    }
    return browser::pageRequest(*url);
}

}

LookUps::LookUps(const ScreenPanes& panes, const ScreenDevice& device, ScreenNotices& notices, std::unique_ptr<LookUpsHost> host)
    : m_panes(panes),
      m_device(device),
      m_notices(notices),
      m_host(std::move(host))
{
}

LookUps::~LookUps() = default;

void LookUps::lookUpSelectedWebText(const std::string& site, const char* pathFormat, bool clearsSelection)
{
    const std::string selection = m_host->selectedWebText();
    // Without a network only the alert shows; the selection is kept.
    if (!m_device.isDeviceConnected()) {
        m_notices.noNetworkAlert();
        return;
    }

    std::string address = format(pathFormat, site, escapeComponent(selection));
    std::optional<net::URLRequest> request = lookUpRequest(address);

    // While editing, pane 3 becomes current and loads in place, and the document's keyboard goes
    // afterwards.
    if (m_host->isEditingDocument()) {
        m_host->setCurrentPane(3);
        m_host->prepareLookUpPane(3, address);
        m_host->loadInPlace(3, request);
        m_host->showContextToolBar();
        m_host->endDocumentTyping();
    } else {
        // Current pane 2 gives pane 3; panes 1 and 3 give pane 2, so the source page stays in
        // view.
        const int number = m_panes.currentPane() == 2 ? 3 : 2;
        m_host->showPaneIfHidden(number);
        m_host->showContextToolBar();
        m_host->prepareLookUpPane(number, address);
        m_host->startPaneLoad(number, request);
    }

    // Only the search look-ups pass true; encyclopedia and dictionary keep the selection.
    if (clearsSelection)
        m_host->clearSelectedWebText();
}

void LookUps::searchEngine()
{
    const std::string site = m_host->readAloudLanguage() == kBritishLanguage ? defaultSearchSite() : m_searchEngineSiteURL;
    lookUpSelectedWebText(site, "%@/search?q=%@", true);
}

void LookUps::bing()
{
    lookUpSelectedWebText(settingsSite("lookup.bing_host"), "%@/search?q=%@", true);
}

void LookUps::yahoo()
{
    lookUpSelectedWebText(settingsSite("lookup.yahoo_host"), "%@/search?p=%@", true);
}

void LookUps::encyclopedia()
{
    const std::string site = m_host->readAloudLanguage() == kBritishLanguage ? defaultEncyclopediaSite() : m_encyclopediaSiteURL;
    // The "?search=" query goes at the site's root.
    lookUpSelectedWebText(site, "%@/?search=%@", false);
}

void LookUps::dictionary()
{
    // The Catalan and Galician dictionaries' addresses end in the query key that takes the word.
    const char* pathFormat = isDictionaryWithQuery(m_host->readAloudLanguage()) ? "%@%@" : "%@/%@";
    lookUpSelectedWebText(m_dictionarySiteURL, pathFormat, false);
}
