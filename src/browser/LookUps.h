#pragma once

// Look-ups of the selected web text in a search engine, an encyclopedia or a dictionary.
// The result opens in a neighbouring pane so that the page the text came from stays in
// view: pane 2 from panes 1 and 3, pane 3 from pane 2, and always pane 3 while a document
// is being edited. The selection is escaped as a query value before it joins the address,
// and only http and https addresses are loaded. Without a selection there is nothing to
// look up: the service's own site opens in pane 3 instead. Main thread only.

#include "screen/ScreenDevice.h"
#include "screen/ScreenNotices.h"
#include "screen/ScreenPanes.h"

#include "platform/net/URLRequest.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

class LookUpsHost {
public:
    virtual ~LookUpsHost() = default;

    virtual std::string selectedWebText() const = 0;
    virtual void clearSelectedWebText() = 0;
    // The reading language, which chooses some of the sites.
    virtual std::string readAloudLanguage() const = 0;

    virtual bool isEditingDocument() const = 0;
    // The keyboard goes from the document's text.
    virtual void endDocumentTyping() = 0;
    virtual void setCurrentPane(int pane) = 0;
    virtual void showPaneIfHidden(int pane) = 0;
    virtual void showContextToolBar() = 0;
    // The pane turns busy for a load of `address`, its old load stopped and forgotten.
    virtual void prepareLookUpPane(int pane, const std::string& address) = 0;
    // The pane's own web view loads the request (nothing when there is none).
    virtual void loadInPlace(int pane, const std::optional<platform::net::URLRequest>& request) = 0;
    // A top-level load: panes 1 and 2 start afresh on a new web view, pane 3 in place.
    virtual void startPaneLoad(int pane, const std::optional<platform::net::URLRequest>& request) = 0;
};

class LookUps {
public:
    LookUps(const ScreenPanes& panes, const ScreenDevice& device, ScreenNotices& notices, std::unique_ptr<LookUpsHost> host);
    ~LookUps();
    LookUps(const LookUps&) = delete;
    LookUps& operator=(const LookUps&) = delete;

    void searchEngine();
    void bing();
    void yahoo();
    void encyclopedia();
    void dictionary();
    // The address prefix, the path and query format with one "%@" for the escaped text,
    // whether the selected web text is emptied afterwards, and the service's own site,
    // which opens instead when nothing is selected.
    // An empty selection is looked up as the empty text.
    void lookUpSelectedWebText(const std::string& site, const char* pathFormat, bool clearsSelection);

    // The sites the user's language gives, as a chosen voice or reading language sets them.
    const std::string& searchEngineSiteURL() const { return m_searchEngineSiteURL; }
    const std::string& encyclopediaSiteURL() const { return m_encyclopediaSiteURL; }
    const std::string& dictionarySiteURL() const { return m_dictionarySiteURL; }
    void setSearchEngineSiteURL(std::string site) { m_searchEngineSiteURL = std::move(site); }
    void setEncyclopediaSiteURL(std::string site) { m_encyclopediaSiteURL = std::move(site); }
    void setDictionarySiteURL(std::string site) { m_dictionarySiteURL = std::move(site); }

private:
    const ScreenPanes& m_panes;
    const ScreenDevice& m_device;
    ScreenNotices& m_notices;
    std::unique_ptr<LookUpsHost> m_host;
    std::string m_searchEngineSiteURL;
    std::string m_encyclopediaSiteURL;
    std::string m_dictionarySiteURL;
};
