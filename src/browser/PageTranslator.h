#pragma once

// The main screen's page translation at work: the batches of page text the translation
// service is translating for each pane, and the languages the service can translate into.
// The translation plug-in in a pane's page hands its text over in batches; each goes to
// the service and its answer back into the page that asked, while the pane still shows
// it. A translation asked for again replaces the batches under way. The languages are
// asked for once per service, and the language of a page of its detection service. What it needs of the screen the controller hands it at
// construction. Main thread only.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class BodyDownload;

namespace browser {
struct TranslationEndpoint;
}

namespace platform {
class WebView;
}

class PageTranslator final : public std::enable_shared_from_this<PageTranslator> {
public:
    struct Screen {
        // Whether the pane still shows that page.
        std::function<bool(int pane, const platform::WebView& page)> paneShows;
        // A notice about the pane's translation.
        std::function<void(int pane, const std::string& notice)> notify;
        // The languages the service reaches became known.
        std::function<void()> targetsLearnt;
    };

    explicit PageTranslator(Screen screen);

    // Panes are numbered 1 to 3.
    void cancelBatches(int pane);
    void translateBatch(int pane, const std::shared_ptr<platform::WebView>& page, const std::string& message);
    bool hasBatchesUnderWay(int pane) const;

    // Asks the service which languages it reaches; asked again only of another service.
    void refreshTranslationTargets();
    // Nothing while not known.
    const std::optional<std::set<std::string>>& translationTargets() const { return m_targets; }
    bool isAskingTranslationTargets() const { return m_askingTargets; }
    // The next refresh asks the service again.
    void forgetTranslationTargets();

    // The detection service's language code for a text, "unknown" when it cannot say.
    void detectLanguage(const std::string& text, std::function<void(const std::string&)> done);
    // Whether the detection service translates from one language into another; nothing
    // when it cannot say.
    void canTranslate(const std::string& from, const std::string& to, std::function<void(std::optional<bool>)> done);

private:
    std::vector<std::shared_ptr<BodyDownload>>* batches(int pane);
    void deliver(
        int pane, const std::weak_ptr<platform::WebView>& page, long long id, const std::optional<std::vector<std::string>>& texts);

    Screen m_screen;
    std::array<std::vector<std::shared_ptr<BodyDownload>>, 3> m_batches;
    std::optional<std::set<std::string>> m_targets;
    // The service that named the targets.
    std::string m_targetsSource;
    bool m_askingTargets { false };
    std::shared_ptr<BodyDownload> m_targetsDownload;
    // Detection questions under way; each answer runs only while the translator lives.
    std::vector<std::shared_ptr<BodyDownload>> m_questions;
    void ask(std::function<std::shared_ptr<BodyDownload>(const browser::TranslationEndpoint&)> question, std::function<void()> unanswered);
};
