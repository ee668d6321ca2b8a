// Page translation built alone, against a fake of the screen around it and a loopback
// translation service: a translation puts the scripts and the call into the page once,
// the page's batches go through the service and back while the pane awaits the end, and
// the end is told; without a service or a network nothing goes into the page; a page a
// pane tells it has loaded is asked its language once, unless it shows cleaned or as a
// feed, and not at all once the translator is gone.

#include "browser/TranslationPeer.h"
#include "support/FakePageTranslatorRoles.h"
#include "support/TestSupport.h"

#include "browser/InPageScripts.h"
#include "browser/PageTranslation.h"
#include "browser/PageTranslator.h"
#include "browser/PaneState.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/ActivityIndicator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;
using testsupport::FakePageTranslatorRoles;

namespace {

struct TranslatingAlone {
    TranslatingAlone()
    {
        service.setHandler([](const peers::RecordedRequest& request) {
            if (request.path() == "/translate")
                return translationtest::translateAnswer(request);
            return peers::Answer::statusOnly(404);
        });
        Settings::set("translate.scheme", "http");
        Settings::set("translate.host", translationtest::hostOf(service));
        translator->setFirstTranslationLanguage("de");
        // The panes' pages load on the run loop's clock.
        time.advance(1);
    }
    ~TranslatingAlone() { Settings::reset(); }

    // Waits until the batches the pane handed over have been answered.
    void settleBatches(int pane)
    {
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.01, true);
        testsupport::runUntil([&] { return !translator->hasBatchesUnderWay(pane); });
    }
    std::string scriptsInPage() const { return browser::onceInPage(scripts.jQuery(), scripts.tr146()); }

    testsupport::VirtualTime time;
    peers::OriginServer service;
    InPageScripts scripts { InPageScripts::load() };
    FakePageTranslatorRoles host;
    std::shared_ptr<PageTranslator> translator { std::make_shared<PageTranslator>(host, host.roles(), scripts) };
};

// The questions of a page's language the detection service was asked.
std::size_t languageQuestions(const peers::OriginServer& detector)
{
    std::size_t count = 0;
    for (const auto& request : detector.requests())
        count += request.target.starts_with("/ajax/services/language/detect");
    return count;
}

}

TEST(PageTranslatorAlone, ATranslatedPagesBatchesGoThroughTheServiceWhileThePaneAwaitsTheEnd)
{
    TranslatingAlone f;
    ASSERT_FALSE(f.scripts.jQuery().empty()) << "the system's jQuery is installed";

    // A page the application is not translating asks for nothing.
    f.translator->translateBatch(1, R"({"tr146":1,"target":"de","q":["Good morning"]})");
    f.settleBatches(1);
    EXPECT_EQ(f.service.requestCount(), 0u);

    f.translator->translateWebsite(1);
    EXPECT_EQ(f.host.evaluated(1, f.scriptsInPage()), 0) << "the page is translated on the next turn";
    f.time.advance(0.1);
    EXPECT_EQ(f.host.evaluated(1, f.scriptsInPage()), 1);
    EXPECT_EQ(f.host.evaluated(1, browser::translateCallInPage(1, "de")), 1);
    EXPECT_TRUE(f.translator->isTranslated(1));
    EXPECT_EQ(f.host.awaitedEnds, (std::map<int, int> { { 1, 1 } }));
    EXPECT_TRUE(f.host.panes[0].views().activityInd->isAnimating());
    EXPECT_EQ(f.host.notices, std::vector<std::string> { "Pane 1: Translating Web Page to German" });

    f.translator->translateBatch(1, R"({"tr146":1,"source":"auto","target":"de","q":["Good morning","fair winds"]})");
    f.settleBatches(1);
    ASSERT_EQ(f.service.requestCount(), 1u);
    EXPECT_EQ(f.host.evaluated(1, browser::deliveryScript(1, std::vector<std::string> { "morning Good", "winds fair" })), 1);

    // A batch the service refuses still reaches the page, which then finishes.
    f.service.setHandler([](const peers::RecordedRequest&) { return peers::Answer::statusOnly(500, "{}"); });
    f.translator->translateBatch(1, R"({"tr146":2,"source":"auto","target":"de","q":["late"]})");
    f.settleBatches(1);
    EXPECT_EQ(f.host.evaluated(1, browser::deliveryScript(2, std::nullopt)), 1);

    f.translator->tellTranslationFinished(1);
    EXPECT_EQ(f.host.notices.back(), "Pane 1: Web page translated to German.");
    EXPECT_EQ(f.host.evaluated(2, f.scriptsInPage()), 0) << "the other panes are left alone";
}

TEST(PageTranslatorAlone, WithoutAServiceOrANetworkNothingGoesIntoThePage)
{
    struct Case {
        const char* name;
        const char* host;
        bool connected;
        bool cleaned;
        bool translated;
        std::vector<std::string> notices;
        std::vector<int> readAloud;
    };
    const Case cases[] = {
        { "no service named", "", true, false, false, { "Pane 2: " + std::string(browser::kNoServiceNotice) }, {} },
        { "offline, the service on the network", nullptr, false, false, false, { "not connected" }, {} },
        { "offline, the application's own service", "local", false, false, true, { "Pane 2: Translating Web Page to German" }, {} },
        // A cleaned page that cannot be translated is still read.
        { "a cleaned page without a service", "", true, true, false, { "Pane 2: " + std::string(browser::kNoServiceNotice) }, { 2 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranslatingAlone f;
        if (c.host)
            Settings::set("translate.host", c.host);
        f.host.connected = c.connected;
        if (c.cleaned)
            f.translator->translateAfterClean(2);
        else
            f.translator->translateWebsite(2);
        f.time.advance(0.1);
        EXPECT_EQ(f.host.evaluated(2, browser::translateCallInPage(c.cleaned ? 5 : 2, "de")), c.translated ? 1 : 0);
        EXPECT_EQ(f.translator->isTranslated(2), c.translated);
        EXPECT_EQ(f.host.notices, c.notices);
        EXPECT_EQ(f.host.panesReadAloud, c.readAloud);
    }
}

TEST(PageTranslatorAlone, APageAPaneHasLoadedIsAskedItsLanguageOnce)
{
    struct Case {
        const char* name;
        bool readerOrFeed;
        bool detectedAlready;
        bool asked;
    };
    const Case cases[] = {
        { "a new page", false, false, true },
        { "a cleaned page or a feed", true, false, false },
        { "a page whose language was asked", false, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranslatingAlone f;
        peers::OriginServer detector;
        detector.route("/ajax/services/language/detect",
            peers::Answer::text(R"({"responseData":{"language":"de","confidence":0.5}})", "application/json"));
        Settings::set("translate.detect_host", translationtest::hostOf(detector));
        PaneState& first = f.host.panes[0];
        if (c.detectedAlready)
            first.markLanguageDetected();
        if (c.readerOrFeed)
            f.host.setReaderActivated(1, true);

        // What the load filter tells the pane when its page has loaded.
        first.finishedLoading();
        if (!c.asked) {
            EXPECT_EQ(first.detectedLang(), c.detectedAlready);
            f.time.advance(0.2);
            EXPECT_EQ(languageQuestions(detector), 0u);
            continue;
        }
        EXPECT_TRUE(first.detectedLang());
        ASSERT_TRUE(testsupport::runUntil([&] { return f.translator->isTranslatable(1); }));
        EXPECT_EQ(detector.requests()[0].target, "/ajax/services/language/detect?v=1.0&q=Guten%20Morgen");
        ASSERT_FALSE(f.host.notices.empty());
        EXPECT_TRUE(f.host.notices.back().ends_with("\nPage language: German")) << f.host.notices.back();

        // The same page loading its frames is not asked again.
        first.finishedLoading();
        f.time.advance(0.2);
        EXPECT_EQ(languageQuestions(detector), 1u);
    }
}

TEST(PageTranslatorAlone, ThePanesLoadsAreNotHeardOnceTheTranslatorIsGone)
{
    TranslatingAlone f;
    peers::OriginServer detector;
    Settings::set("translate.detect_host", translationtest::hostOf(detector));
    f.translator.reset();
    f.host.panes[1].finishedLoading();
    EXPECT_FALSE(f.host.panes[1].detectedLang());
    EXPECT_EQ(detector.requestCount(), 0u);
}
