#pragma once

// PageTranslator: the main screen's page translation. The system's jQuery and our
// translation plug-in (resources/jslibs/tr146.js) go into the pane's page, then the
// translate call; the plug-in hands the page's text over in batches, which the configured
// translation service translates, each answer going back into the page that asked while
// the pane still shows it; the plug-in reports its end with "translationFinished=n", a
// completion the pane awaits from the moment it asks (browser/PageCommandGate.h). A
// translation asked for again replaces the batches under way. Document translation types
// the open document into the translation page in pane 3. It also keeps, per pane, whether
// the page shows translated and whether its language was found to be one the service
// translates from, asks the service once per service which languages it reaches, and asks
// the detection service the language of a page once the pane tells that page has loaded
// (PaneObserver). What it needs of the rest of the screen comes through its roles
// (PageTranslatorRoles.h). Main thread only.

#include "browser/PageTranslatorRoles.h"
#include "browser/PaneEvents.h"
#include "screen/ScreenPanes.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class BodyDownload;
class InPageScripts;
struct PaneState;

namespace browser {
struct TranslationEndpoint;
}

namespace platform {
class View;
class WebView;
namespace net {
class URL;
}
}

class PageTranslator final : public std::enable_shared_from_this<PageTranslator>, public PaneObserver {
public:
    // Observes the screen's panes from the start: a page loaded in any of them is examined.
    PageTranslator(ScreenPanes& panes, const PageTranslatorRoles& roles, const InPageScripts& scripts);
    PageTranslator(const PageTranslator&) = delete;
    PageTranslator& operator=(const PageTranslator&) = delete;

    // The language code pages and the document are translated into: the one a translate
    // key or a voice chose last.
    const std::string& firstTranslationLanguage() const { return m_firstTranslationLanguage; }
    void setFirstTranslationLanguage(std::string language) { m_firstTranslationLanguage = std::move(language); }

    // Panes are numbered 1 to 3.
    // Panes 1 and 2 translate in place on the next turn, after the halo has closed; offline
    // they say so. Pane 3's translation is the document's (translateDocument).
    void translateWebsite(int pane);
    // The translate commands by pane, as the halo and the keys give them; the _Thread forms
    // are the work the pane does on the next turn.
    void translateWebsite1() { translateWebsite(1); }
    void translateWebsite2() { translateWebsite(2); }
    void translateWebsite3() { translateDocument(); }
    void translateWebsite1_Thread() { translatePane(1, 1); }
    void translateWebsite2_Thread() { translatePane(2, 2); }
    void translateWebsite3_Thread() { translatePane(3, 3); }
    // Command n (1-6) into the pane: 1-3 translate the page, 4-6 translate a cleaned page
    // and then read it aloud.
    void translatePane(int pane, int command);
    void translateAfterClean(int pane);
    // The pane's page reported the end of its translation: a notice names the language it
    // went into (and the one it came from, when detection found it).
    void tellTranslationFinished(int pane);
    // The document translated in pane 3: the translation page opens there, and the
    // document is typed into it once it has loaded.
    void translateDocument();
    // Pane 3 shows the application's own translation page, at the given address.
    void openOwnTranslationPage(const platform::net::URL& address);
    void copyToGoogleTranslateSourceTextArea(int pane);
    // Pane 3's title and address line say it holds the document's translation.
    void showDocumentTranslationInPaneThree(const platform::net::URL& address);
    // One batch of page text the translation plug-in asks the application to translate;
    // only a page the application is translating asks.
    void translateBatch(int pane, const std::string& message);
    void cancelBatches(int pane);
    bool hasBatchesUnderWay(int pane) const;

    // Whether the page the pane shows is translated (or is to be taken as such); a new
    // page in the pane is not.
    bool isTranslated(int pane) const;
    void setTranslated(int pane, bool translated);
    // Whether the page's language was found to be another one the service translates from.
    bool isTranslatable(int pane) const;
    // Whether the pane is to translate its page, after cleaning, once a page says it is
    // ready ("tsFinished"). Setting it lets the pane's page say so. Nothing in the
    // application sets it yet.
    bool mustTranslatePage(int pane) const;
    void setMustTranslatePage(int pane, bool must);
    // A page said it is ready: each pane that must translate its page does so, in pane
    // order, and then must no more.
    void translatePagesThatMustTranslate();
    // On page load: the pane's text is given to the detection service, and a page in
    // another language than English offers translation.
    void detectLang(int pane);
    // A page the pane loaded is examined once, unless it shows cleaned or as a feed.
    void paneLoadFinished(int pane) override;
    // A new page asked for a pane is not translated.
    void paneLoadAsked(int pane, const std::string& address) override;

    // Asks the service which languages it reaches; asked again only of another service.
    void refreshTranslationTargets();
    // Nothing while not known.
    const std::optional<std::set<std::string>>& translationTargets() const { return m_targets; }
    bool isAskingTranslationTargets() const { return m_askingTargets; }
    // The next refresh asks the service again.
    void forgetTranslationTargets();
    // For a translate key whose language the service cannot reach: says so and is true.
    bool tellUnreachableTranslation(const std::string& key);

    // The detection service's language code for a text, "unknown" when it cannot say.
    void langDetect(const std::string& text, std::function<void(const std::string&)> done);
    // Whether the detection service translates from one language into another; nothing
    // when it cannot say.
    void canTranslate(const std::string& from, const std::string& to, std::function<void(std::optional<bool>)> done);

private:
    // The page's text came: it goes to the detection service.
    void detectLangOfText(int pane, const std::string& innerText);
    struct PaneMarks {
        bool translated { false };
        bool translatable { false };
        bool mustTranslatePage { false };
        // The language detection found the page in, and the one it is being translated into.
        std::string detectedLanguage;
        std::string target;
    };
    PaneMarks* marks(int pane);
    const PaneMarks* marks(int pane) const;
    std::vector<std::shared_ptr<BodyDownload>>* batches(int pane);
    bool hasScripts() const;
    // Whether the service a translation would use can be reached now: the application's
    // own service needs no network, a configured host does.
    bool reachesTranslationService() const;
    bool paneShows(int pane, const platform::WebView& page);
    void notifyPane(int pane, const std::string& notice);
    void sendBatch(int pane, const std::shared_ptr<platform::WebView>& page, const std::string& message);
    void deliver(
        int pane, const std::weak_ptr<platform::WebView>& page, long long id, const std::optional<std::vector<std::string>>& texts);
    // The document goes into the translation page after the delay, or once the page has
    // loaded when it is not ready then (a slow page would otherwise get nothing).
    void typeDocumentOnceLoaded(double delay, int waitsLeft);
    void ask(std::function<std::shared_ptr<BodyDownload>(const browser::TranslationEndpoint&)> question, std::function<void()> unanswered);

    ScreenPanes& m_panes;
    PageTranslatorRoles m_roles;
    // jQuery and the plug-in it puts into pages.
    const InPageScripts& m_scripts;
    std::array<PaneMarks, 3> m_marks;
    std::array<std::vector<std::shared_ptr<BodyDownload>>, 3> m_batches;
    std::optional<std::set<std::string>> m_targets;
    // The service that named the targets.
    std::string m_targetsSource;
    bool m_askingTargets { false };
    std::shared_ptr<BodyDownload> m_targetsDownload;
    // Detection questions under way; each answer runs only while the translator lives.
    std::vector<std::shared_ptr<BodyDownload>> m_questions;
    std::vector<platform::ObserverToken> m_paneEvents;
    std::string m_firstTranslationLanguage;
};
