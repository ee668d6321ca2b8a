// Page translation: what goes into the page, the batches the plug-in hands over going to the
// translation service and back, the completion taken once, translation after cleaning
// leading to the read-aloud, document translation in pane 3, and language detection.

#include "browser/InPageScripts.h"
#include "browser/PageCommands.h"
#include "browser/PageTranslation.h"
#include "browser/PageTranslator.h"
#include "browser/ReadingList.h"
#include "browser/TranslationPeer.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "mainscreen/Halo.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/SessionLifeCycle.h"
#include "mainscreen/StartUpEnvironment.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "speech/ReadAloud.h"
#include "speechservice/HttpServer.h"
#include "support/MainScreenUnderTest.h"
#include "support/TestSupport.h"
#include "translateservice/TranslationService.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <regex>

using namespace platform;

namespace {

// Description of the newest toast the shared manager has shown, or an empty string when it has
// shown none.
std::string lastToast()
{
    auto shown = ToastManager::sharedManager().shownButtons();
    return shown.empty() ? std::string() : shown.back()->notification()->description();
}

struct TranslationScreen {
    // Without jQuery the system has none installed where the setting points.
    explicit TranslationScreen(bool withJQuery = true) : mainScreen(build(withJQuery))
    {
        // Only /translate is answered; every other path, /languages among them, gets 404 unless a
        // test installs its own handler.
        server.setHandler([](const peers::RecordedRequest& request) {
            if (request.path() == "/translate")
                return translationtest::translateAnswer(request);
            return peers::Answer::statusOnly(404);
        });
        Settings::set("translate.scheme", "http");
        Settings::set("translate.host", translationtest::hostOf(server));
        c().networkMonitor().setConnected(true);
        c().sessionLifeCycle().setBootingLumorande(false);
        auto& page = env.world->pagesMatching("http://site.test/*");
        page.html = "<html><body><p>Good morning</p></body></html>";
        // Scripts other than innerText get no reply from this handler.
        page.scriptHandler = [](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
            if (call.script == "document.body.innerText")
                return headless::ScriptReply("morning Good");
            return std::nullopt;
        };
        for (int n = 1; n <= 3; ++n)
            pane(n).views().webView->loadRequest(net::URLRequest(*net::URL::parse("http://site.test/page" + std::to_string(n))));
        env.time.advance(1);
    }

    testsupport::MainScreenUnderTest& c() { return *mainScreen; }
    PaneState& pane(int n) { return *c().webPanes().pane(n); }
    std::shared_ptr<headless::WebViewDouble> web(int n)
    {
        return std::dynamic_pointer_cast<headless::WebViewDouble>(pane(n).views().webView);
    }
    // Counts exact matches, so a test can tell a script evaluated once from one evaluated twice.
    int evaluated(int n, const std::string& script)
    {
        const auto& scripts = web(n)->evaluatedScripts();
        return static_cast<int>(std::count(scripts.begin(), scripts.end(), script));
    }
    // The halo menu is shown before the command is pressed, and 0.1 of virtual time lets the
    // command's work run.
    void chooseHaloKey(const std::string& key)
    {
        c().halo().setMenuVisible(true);
        c().pressHaloCommand(key);
        env.time.advance(0.1);
    }
    // The plug-in hands a batch over; the answer is awaited on the run loop.
    void postBatch(int n, const std::string& message)
    {
        c().postPageMessage(n, message);
        // The request goes out once the service is known, on the next turn.
        RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.01, true);
        // Bounded at 200 turns of the main run loop, after which the test's own checks report
        // whatever is still missing.
        for (int turn = 0; turn < 200 && c().pageTranslator().hasBatchesUnderWay(n); ++turn)
            RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
    }
    void complete(int n, const std::string& command)
    {
        c().postPageMessage(n, command);
        env.time.advance(0.1);
    }

    // The jQuery path setting is in force only while the screen is built and is removed right
    // after, so later screens in the same test get the usual path.
    std::unique_ptr<testsupport::MainScreenUnderTest> build(bool withJQuery)
    {
        if (!withJQuery)
            Settings::set("translate.jquery_path", Folders::temporary() + "/no-jquery-here.js");
        auto built = std::make_unique<testsupport::MainScreenUnderTest>();
        Settings::remove("translate.jquery_path");
        return built;
    }

    // Members are built in declaration order, so env and server exist before the initializer calls
    // build, and mainScreen is destroyed before them.
    mainscreentest::StartUpEnvironment env;
    peers::OriginServer server;
    std::unique_ptr<testsupport::MainScreenUnderTest> mainScreen;
};

}

TEST(PageTranslation, TheTranslateCallKeepsItsFormAndItsCompletionGoesToTheChannel)
{
    // The two expected strings differ in their tab padding as well as in id and language, so each
    // form is pinned exactly.
    EXPECT_EQ(browser::translateCall(1, "de"),
        "\t\t\t\t\t\t\t   $('body').translate('','de', function(){ window.location='lumorande://translationFinished=1'; } );\t\t\t\t\t\t\t "
        "  ");
    EXPECT_EQ(browser::translateCall(5, "zh-CN"),
        "\t\t\t\t\t\t\t\t   $('body').translate('','zh-CN', function(){ window.location='lumorande://translationFinished=5'; } "
        ");\t\t\t\t\t\t\t\t   ");
    // The in-page form wraps the plain call in a function of window that is invoked with
    // tr146.window.
    std::string inPage = browser::translateCallInPage(2, "fr");
    EXPECT_TRUE(inPage.starts_with("(function (window) {")) << inPage;
    EXPECT_NE(inPage.find(browser::translateCall(2, "fr")), std::string::npos);
    EXPECT_TRUE(inPage.ends_with("})(tr146.window);"));
}

TEST(PageTranslation, BatchMessagesAreReadOnlyWhenWhole)
{
    struct Case {
        const char* message;
        bool valid;
        std::string format = "text";
    };
    // A batch is taken only with a numeric id, a non-empty target, a non-empty array of strings in
    // q and a format that is absent, "text" or "html"; a cut-off message and a command address are
    // refused. A source of "auto" is accepted but not required.
    const Case cases[] = {
        { R"({"tr146":3,"source":"auto","target":"de","q":["Good morning","Fair winds"]})", true },
        { R"({"tr146":3,"target":"de","format":"html","q":["Good morning","Fair winds"]})", true, "html" },
        { R"({"tr146":3,"target":"de","format":"xml","q":["Good morning","Fair winds"]})", false },
        { R"({"tr146":3,"target":"de","format":1,"q":["Good morning","Fair winds"]})", false },
        { R"({"tr146":3,"target":"de","q":[]})", false },
        { R"({"tr146":"3","target":"de","q":["a"]})", false },
        { R"({"tr146":3,"target":"","q":["a"]})", false },
        { R"({"tr146":3,"target":"de","q":["a",4]})", false },
        { R"({"tr146":3,"target":"de","q":"a"})", false },
        { R"(lumorande://readerFinished=4)", false },
        { R"({"tr146":3,"target":"de","q":["a")", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto batch = browser::parseTranslationBatch(c.message);
        EXPECT_EQ(batch.has_value(), c.valid);
        if (batch) {
            // Both accepted messages carry the same id, target and texts, so only the format
            // differs between them.
            EXPECT_EQ(batch->id, 3);
            EXPECT_EQ(batch->target, "de");
            EXPECT_EQ(batch->texts, (std::vector<std::string> { "Good morning", "Fair winds" }));
            EXPECT_EQ(batch->format, c.format);
        }
    }
}

TEST(PageTranslation, TheServiceIsAskedOverHttpsWithItsKeyAndAnswersOneTextPerText)
{
    // Reset first, so no translation service is named when the endpoint is first asked for.
    Settings::reset();
    browser::TranslationBatch batch { 1, "de", { "a \"b\"", "c" } };
    EXPECT_FALSE(browser::currentTranslationEndpoint(browser::TranslationRole::Translate)) << "no service is named in the tests";

    // No scheme is set after the reset, and the request goes over https to the named host and
    // port.
    Settings::set("translate.host", "translate.example:5000");
    Settings::set("translate.key", "k3y");
    auto endpoint = browser::currentTranslationEndpoint(browser::TranslationRole::Translate);
    ASSERT_TRUE(endpoint);
    auto request = browser::translationRequest(batch, *endpoint);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url().absoluteString(), "https://translate.example:5000/translate");
    EXPECT_EQ(request->httpMethod(), "POST");
    auto body = LJSONDeserializer::deserializer()->deserializeAsDictionary_error(*request->httpBody());
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)["source"].toString(), "auto");
    EXPECT_EQ((*body)["target"].toString(), "de");
    // The key travels in the body as api_key rather than in a header.
    EXPECT_EQ((*body)["api_key"].toString(), "k3y");
    EXPECT_FALSE(request->valueForHTTPHeaderField("Authorization")) << "only the local service gets a bearer";
    ASSERT_TRUE((*body)["q"].isArray());
    EXPECT_EQ((*body)["q"].asArray()[0].toString(), "a \"b\"");
    EXPECT_EQ((*body)["format"].toString(), "text");
    // Changing the format on the same batch changes only the format field of the new request's
    // body.
    batch.format = "html";
    auto html
        = LJSONDeserializer::deserializer()->deserializeAsDictionary_error(*browser::translationRequest(batch, *endpoint)->httpBody());
    ASSERT_TRUE(html);
    EXPECT_EQ((*html)["format"].toString(), "html") << "a block's marks go as markup";

    auto data = [](std::string_view text) { return Data(text.begin(), text.end()); };
    // An array must hold as many texts as were asked for, and a single string counts as one text;
    // an error object or a body that is not JSON gives nothing.
    EXPECT_EQ(browser::translatedTexts(data(R"({"translatedText":["x","y"]})"), 2), (std::vector<std::string> { "x", "y" }));
    EXPECT_EQ(browser::translatedTexts(data(R"({"translatedText":"x"})"), 1), (std::vector<std::string> { "x" }));
    EXPECT_FALSE(browser::translatedTexts(data(R"({"translatedText":["x"]})"), 2));
    EXPECT_FALSE(browser::translatedTexts(data(R"({"error":"Invalid API key"})"), 1));
    EXPECT_FALSE(browser::translatedTexts(data("<html>"), 1));
    Settings::reset();
}

// 0.1 is enough, 0.09 is not; a confidence given as the string "0.5" still counts, while a missing
// or null responseData, or an answer that is not an object, gives "unknown".
TEST(PageTranslation, DetectionTakesTheLanguageFromAConfidenceOfOneTenth)
{
    struct Case {
        const char* answer;
        const char* language;
    };
    const Case cases[] = {
        { R"({"responseData":{"language":"fr","isReliable":false,"confidence":0.1},"responseStatus":200})", "fr" },
        { R"({"responseData":{"language":"fr","confidence":0.09}})", "unknown" },
        { R"({"responseData":{"language":"de","confidence":"0.5"}})", "de" },
        { R"({"responseData":null,"responseStatus":400})", "unknown" },
        { R"({"responseStatus":200})", "unknown" },
        { "[1,2]", "unknown" },
        { "Service Unavailable", "unknown" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(browser::detectedLanguage(c.answer), c.language);
    }
}

TEST(PageTranslation, LangDetectAsksTheDetectionHostAndAnswersUnknownWhenItCannot)
{
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    peers::OriginServer server;
    server.route("/ajax/services/language/detect",
        peers::Answer::text(R"({"responseData":{"language":"es","confidence":0.4}})", "application/json"));
    Settings::set("translate.scheme", "http");
    Settings::set("translate.detect_host", translationtest::hostOf(server));
    // Waits on the run loop for the callback; "no answer" is returned when it never comes.
    auto detect = [&](const std::string& text) {
        std::optional<std::string> language;
        screen.pageTranslator().langDetect(text, [&](const std::string& code) { language = code; });
        EXPECT_TRUE(testsupport::runUntil([&] { return language.has_value(); }));
        return language.value_or("no answer");
    };

    EXPECT_EQ(detect("¿Dónde está la playa?"), "es");
    ASSERT_EQ(server.requestCount(), 1u);
    // The text goes in q as percent-encoded UTF-8, with spaces as %20 and the question mark as
    // %3F, after v=1.0.
    EXPECT_EQ(server.requests()[0].target, "/ajax/services/language/detect?v=1.0&q=%C2%BFD%C3%B3nde%20est%C3%A1%20la%20playa%3F");

    // A 503 whose body would read as a confident answer still yields "unknown".
    server.route(
        "/ajax/services/language/detect", peers::Answer::statusOnly(503, R"({"responseData":{"language":"es","confidence":0.9}})"));
    EXPECT_EQ(detect("hola"), "unknown") << "an error answer says nothing";
    // With an empty detection host the answer is "unknown".
    Settings::set("translate.detect_host", "");
    EXPECT_EQ(detect("hola"), "unknown") << "no service named";
}

TEST(PageTranslation, ASlowDetectionServiceLeavesTheScreenWorkingAndItsAnswerStillArrives)
{
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    peers::OriginServer server;
    peers::Answer slow = peers::Answer::text(R"({"responseData":{"language":"fr","confidence":0.8}})", "application/json");
    slow.cut = peers::Answer::Cut::Stall;
    slow.cutAfter = 4;
    server.route("/ajax/services/language/detect", slow);
    Settings::set("translate.scheme", "http");
    Settings::set("translate.detect_host", translationtest::hostOf(server));

    std::optional<std::string> language;
    screen.pageTranslator().langDetect("Bonjour", [&](const std::string& code) { language = code; });
    // Waits until the request has reached the server, so the stall is under way before the next
    // checks.
    ASSERT_TRUE(testsupport::runUntil([&] { return server.requestCount() == 1; }));
    // While the service holds its answer back, other work of the main run loop goes on.
    bool turned = false;
    // A posted task runs while the answer is held back, showing the detection does not block the
    // main run loop.
    RunLoop::main()->post([&] { turned = true; });
    ASSERT_TRUE(testsupport::runUntil([&] { return turned; }));
    EXPECT_FALSE(language);

    // Once the stall is released, the held answer is delivered and read as usual.
    server.releaseStalls();
    ASSERT_TRUE(testsupport::runUntil([&] { return language.has_value(); }));
    EXPECT_EQ(*language, "fr");
}

TEST(PageTranslation, AHaloKeyTranslatesThePaneThroughTheServiceAndTakesTheCompletionOnce)
{
    TranslationScreen screen;
    // These asserts stop the test where no system jQuery or plug-in script is found.
    ASSERT_FALSE(screen.c().inPageScripts().jQuery().empty()) << "the system's jQuery is installed";
    ASSERT_FALSE(screen.c().inPageScripts().tr146().empty());
    PaneState& first = screen.pane(1);
    screen.c().webPanes().setCurrentLumorandeViewId(1);

    // Before any translation the pane asks for nothing.
    screen.postBatch(1, R"({"tr146":1,"target":"de","q":["Good morning"]})");
    // No translation has started, so the batch goes nowhere and the server sees nothing.
    EXPECT_EQ(screen.server.requestCount(), 0u);

    screen.chooseHaloKey("transDEKey");
    // The notice names the language the page goes into, not the one read aloud in.
    EXPECT_EQ(lastToast(), "Translating Web Page to German");
    // jQuery and the plug-in go into the page together, in one evaluation built by onceInPage.
    const std::string scripts = browser::onceInPage(screen.c().inPageScripts().jQuery(), screen.c().inPageScripts().tr146());
    EXPECT_EQ(screen.evaluated(1, scripts), 1);
    EXPECT_EQ(screen.evaluated(1, browser::translateCallInPage(1, "de")), 1);
    EXPECT_TRUE(screen.c().pageTranslator().isTranslated(1));
    // The activity indicator spins and the stop button shows while the translation runs.
    EXPECT_TRUE(first.views().activityInd->isAnimating());
    EXPECT_FALSE(first.views().webStop->isHidden());

    // The service reverses each text's words, so "Good morning" comes back as "morning Good" and
    // `say "it's" <b>` as `<b> "it's" say`.
    screen.postBatch(1, R"({"tr146":1,"source":"auto","target":"de","q":["Good morning","say \"it's\" <b>"]})");
    ASSERT_EQ(screen.server.requestCount(), 1u);
    EXPECT_EQ(screen.evaluated(1, browser::deliveryScript(1, std::vector<std::string> { "morning Good", "<b> \"it's\" say" })), 1);
    EXPECT_EQ(screen.evaluated(1, "if (window.tr146) tr146.deliver(1, [\"morning Good\",\"\\u003cb> \\\"it's\\\" say\"]); ''"), 1)
        << "the translations reach the page as script literals";

    // A batch the service refuses still reaches the page, which then finishes.
    screen.server.setHandler([](const peers::RecordedRequest&) { return peers::Answer::statusOnly(500, "{}"); });
    // The refused batch gets a delivery with no translations for id 2.
    screen.postBatch(1, R"({"tr146":2,"source":"auto","target":"de","q":["Fair winds"]})");
    EXPECT_EQ(screen.evaluated(1, browser::deliveryScript(2, std::nullopt)), 1);

    // The completion carries id 1, the id the translate call was given.
    screen.complete(1, "lumorande://translationFinished=1");
    EXPECT_FALSE(first.views().activityInd->isAnimating());
    EXPECT_TRUE(first.views().webStop->isHidden());
    EXPECT_FALSE(screen.c().pageCommands().awaitsAnything(1));
    EXPECT_EQ(lastToast(), "Web page translated to German.") << "the end is told";

    // The same completion again is not awaited any more: it changes nothing.
    first.views().activityInd->startAnimating();
    // The indicator was restarted by hand, so it still spinning shows the repeated completion was
    // ignored.
    screen.complete(1, "lumorande://translationFinished=1");
    EXPECT_TRUE(first.views().activityInd->isAnimating());
    screen.postBatch(1, R"({"tr146":3,"target":"de","q":["late"]})");
    // A later batch still goes to the service, making two requests in all.
    EXPECT_EQ(screen.server.requestCount(), 2u);
}

TEST(PageTranslation, WithoutAServiceOrOfflineNothingGoesIntoThePage)
{
    TranslationScreen screen;
    screen.c().webPanes().setCurrentLumorandeViewId(2);
    // An empty host gives the notice and leaves the plug-in out of the page.
    Settings::set("translate.host", "");
    screen.chooseHaloKey("transFRKey");
    EXPECT_EQ(lastToast(), "Translation needs a translation service: set translate.host in the settings.");
    EXPECT_EQ(screen.evaluated(2, screen.c().inPageScripts().tr146()), 0);
    EXPECT_FALSE(screen.c().pageTranslator().isTranslated(2));

    Settings::set("translate.host", translationtest::hostOf(screen.server));
    // With a host named but the network down, nothing goes into the page either.
    screen.c().networkMonitor().setConnected(false);
    screen.chooseHaloKey("transFRKey");
    EXPECT_EQ(screen.evaluated(2, screen.c().inPageScripts().tr146()), 0);
    EXPECT_FALSE(screen.c().pageTranslator().isTranslated(2));
}

TEST(PageTranslation, OfflineTheApplicationsOwnServiceStillTranslates)
{
    TranslationScreen screen;
    screen.c().webPanes().setCurrentLumorandeViewId(2);
    // The host "local" is taken for the application's own service, which works without a network.
    Settings::set("translate.host", "local");
    screen.c().networkMonitor().setConnected(false);
    screen.chooseHaloKey("transFRKey");
    EXPECT_NE(lastToast(), "Not connected to the Internet.");
    EXPECT_EQ(screen.evaluated(2, browser::translateCallInPage(2, "fr")), 1);
    EXPECT_TRUE(screen.c().pageTranslator().isTranslated(2));
}

TEST(PageTranslation, ACleanedPageIsTranslatedAndThenReadAloud)
{
    TranslationScreen screen;
    // Translation after cleaning goes into this language.
    screen.c().pageTranslator().setFirstTranslationLanguage("it");
    for (int n : { 1, 2 }) {
        SCOPED_TRACE(n);
        PaneState& state = screen.pane(n);
        state.outletsForBinding().haloBrowserMenuButton = Button::create(ButtonType::Custom);
        // After pane n reports its cleaning, the translate call uses id n+3 (4 for pane 1, 5 for
        // pane 2), and the page is not read yet.
        screen.c().readingList().readerWebsite(n, ReadingList::ReaderFollowUp::TranslateOrReadAloud);
        screen.complete(n, "lumorande://readerFinished=" + std::to_string(n));
        EXPECT_EQ(screen.evaluated(n, browser::translateCallInPage(n + 3, "it")), 1);
        EXPECT_EQ(screen.evaluated(n, "document.body.innerText"), 0);

        // The completion for id n+3 starts the reading aloud of the translated page.
        screen.complete(n, "lumorande://translationFinished=" + std::to_string(n + 3));
        EXPECT_EQ(screen.evaluated(n, "document.body.innerText"), 1) << "the translated page is read aloud";
    }
    // The idle timer is taken as the sign that the speech request went out.
    EXPECT_TRUE(Application::shared().isIdleTimerDisabled()) << "the speech request went out";
    // Speech is stopped and the clock moved on, so nothing is left running when the screen is torn
    // down.
    screen.c().readAloud().stopTTS();
    screen.env.time.advance(10);
}

// A page saying it is ready ("tsFinished") translates every pane that waits for it, once;
// only a waiting pane's page may say so.
TEST(PageTranslation, ReadyToTranslateTranslatesTheWaitingPanesOnce)
{
    TranslationScreen screen;
    screen.c().pageTranslator().setFirstTranslationLanguage("it");
    auto& translator = screen.c().pageTranslator();
    auto translateCalls = [&](int n) { return screen.evaluated(n, browser::translateCallInPage(n + 3, "it")); };

    // Panes 1 and 3 wait for their page to say it is ready; pane 2 does not.
    translator.setMustTranslatePage(1, true);
    translator.setMustTranslatePage(3, true);
    // Said by pane 2's page, the signal is ignored entirely, and pane 1 keeps waiting.
    screen.complete(2, "lumorande://tsFinished");
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(translateCalls(n), 0) << "pane " << n << ": pane 2 does not wait, so its page may not say it";
    EXPECT_TRUE(translator.mustTranslatePage(1));

    // Said by pane 3's page, it translates both waiting panes, each with id n+3, and clears their
    // waiting flags.
    screen.complete(3, "lumorande://tsFinished");
    EXPECT_EQ(translateCalls(1), 1);
    EXPECT_EQ(translateCalls(2), 0) << "pane 2 was not waiting";
    EXPECT_EQ(translateCalls(3), 1);
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(translator.mustTranslatePage(n)) << n;

    // Said again, through the screen itself: nothing waits any more.
    screen.c().sendPageCommand("lumorande://tsFinished");
    // Sent with no pane, the signal finds no pane waiting and adds no translate call.
    screen.env.time.advance(0.1);
    EXPECT_EQ(translateCalls(1), 1);
    EXPECT_EQ(translateCalls(3), 1);
}

TEST(PageTranslation, ACleanedPageThatCannotBeTranslatedIsStillReadAndSaysWhy)
{
    struct Case {
        const char* host;
        bool withJQuery;
        const char* notice;
    };
    // The second case names a host but builds the screen without jQuery, so jQuery is what is
    // missing.
    const Case cases[] = {
        { "", true, "Translation needs a translation service: set translate.host in the settings." },
        { "127.0.0.1:9", false, "Translation needs jQuery: install libjs-jquery or set translate.jquery_path in the settings." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        TranslationScreen screen(c.withJQuery);
        Settings::set("translate.host", c.host);
        PaneState& first = screen.pane(1);
        first.outletsForBinding().haloBrowserMenuButton = Button::create(ButtonType::Custom);
        screen.c().readingList().readerWebsite(1, ReadingList::ReaderFollowUp::TranslateOrReadAloud);
        screen.complete(1, "lumorande://readerFinished=1");
        EXPECT_EQ(lastToast(), c.notice);
        // Reading aloud starts from the cleaned page even though no translation took place.
        EXPECT_EQ(screen.evaluated(1, "document.body.innerText"), 1) << "the cleaned page is read all the same";
        screen.c().readAloud().stopTTS();
        screen.env.time.advance(10);
    }
}

TEST(PageTranslation, ABatchTooLargeOrRefusedEndsThePagesWaitAndSaysWhy)
{
    TranslationScreen screen;
    screen.c().webPanes().setCurrentLumorandeViewId(1);
    // Translation is started on pane 1 so its batches are awaited.
    screen.chooseHaloKey("transDEKey");

    // Over 88 KiB: answered at once with no translation, so the plug-in finishes the job.
    std::string huge = "{\"tr146\":7,\"target\":\"de\",\"q\":[\"" + std::string(browser::kMaxBatchBytes, 'a') + "\"]}";
    // The texts alone fill kMaxBatchBytes, so the message is over the limit: the service is not
    // asked and id 7 gets an empty delivery.
    screen.postBatch(1, huge);
    EXPECT_EQ(screen.server.requestCount(), 0u);
    EXPECT_EQ(screen.evaluated(1, browser::deliveryScript(7, std::nullopt)), 1);
    EXPECT_EQ(lastToast(), "This page (or part of it) is too long to translate; that part stays as it is.");

    // The service's own reason for refusing a batch reaches the person.
    screen.server.setHandler([](const peers::RecordedRequest&) {
        // The text of the service's error field becomes the notice.
        return peers::Answer::statusOnly(400, R"({"error":"no translation from en to ja is installed"})");
    });
    screen.postBatch(1, R"({"tr146":8,"target":"ja","q":["Fair winds"]})");
    EXPECT_EQ(screen.evaluated(1, browser::deliveryScript(8, std::nullopt)), 1);
    EXPECT_EQ(lastToast(), "no translation from en to ja is installed");
}

TEST(PageTranslation, ThePlugInsLargestBatchIsTakenWholeByTheApplicationAndTheService)
{
    // The plug-in's bounds, as the page runs them.
    std::ifstream file(TELLORA_RESOURCES_DIR "/jslibs/tr146.js");
    // Reads the plug-in source whole from the resources folder.
    std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Finds "var name = N;" and returns N, or 0 when there is no such line, which the asserts
    // below then catch.
    auto bound = [&](const char* name) {
        std::smatch match;
        const std::regex pattern(std::string("var ") + name + " = ([0-9]+);");
        return std::regex_search(script, match, pattern) ? std::stoul(match[1]) : 0ul;
    };
    const std::size_t plugInTexts = bound("maxTexts");
    const std::size_t plugInBytes = bound("maxBytes");
    ASSERT_GT(plugInTexts, 0u);
    ASSERT_GT(plugInBytes, 0u);
    // The limits must nest: the plug-in's within the application's, and the application's text
    // count within the service's.
    EXPECT_LE(plugInTexts, browser::kMaxBatchTexts);
    EXPECT_LE(plugInBytes, browser::kMaxBatchBytes);
    EXPECT_LE(browser::kMaxBatchTexts, translateservice::TranslationService::kMaxTexts);

    // The largest message the application takes, in texts the request writes longer ("/"
    // escaped), still fits the service's body limit.
    const std::size_t texts = browser::kMaxBatchTexts;
    const std::string head = R"({"tr146":1,"target":"es","q":[)";
    // Subtracts the head (30 characters) and the closing "]}", splits the rest over the texts and
    // leaves 3 per text for its two quotes and a comma; with 1000 bytes and 10 texts each text
    // would get 93 slashes and the message would be 991 bytes.
    const std::size_t perText = (browser::kMaxBatchBytes - head.size() - 2) / texts - 3;
    std::string message = head;
    for (std::size_t i = 0; i < texts; ++i)
        message += (i ? ",\"" : "\"") + std::string(perText, '/') + "\"";
    message += "]}";
    ASSERT_LE(message.size(), browser::kMaxBatchBytes);
    auto batch = browser::parseTranslationBatch(message);
    ASSERT_TRUE(batch);
    auto request = browser::translationRequest(*batch, { "http://127.0.0.1:9", "secret", {} });
    ASSERT_TRUE(request);
    ASSERT_TRUE(request->httpBody());
    // The request body, with its key and wrapper added, must still fit the speech service server's
    // body limit.
    EXPECT_LE(request->httpBody()->size(), speechservice::HttpServer::kMaxBodyBytes);
}

TEST(PageTranslation, TheLanguagesListSaysWhichWaysTheServiceKnows)
{
    auto data = [](std::string_view text) { return Data(text.begin(), text.end()); };
    const auto list = data(R"([{"code":"es","targets":["en","fr"]},{"code":"en","targets":["es","zh"]}])");
    struct Case {
        const char* from;
        const char* to;
        std::optional<bool> allowed;
    };
    const Case cases[] = {
        { "es", "fr", true },
        { "en", "zh-CN", true },
        { "es", "de", false },
        { "ja", "en", false },
    };
    // zh-CN is allowed where the list names zh, and a source missing from the list gives false.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ">" + c.to);
        EXPECT_EQ(browser::languagesAnswerAllows(list, c.from, c.to), c.allowed);
    }
    // Without a list the answer is an empty optional rather than false.
    EXPECT_FALSE(browser::languagesAnswerAllows(data("{}"), "es", "en")) << "no list, no verdict";
}

TEST(PageTranslation, TheHaloDimsTheLanguagesTheServiceCannotReachAndSaysWhyWhenOneIsChosen)
{
    TranslationScreen screen;
    // The handler reads this flag to decide whether /languages is answered.
    std::atomic<bool> listed { true };
    screen.server.setHandler([&listed](const peers::RecordedRequest& request) {
        if (request.path() == "/languages" && listed)
            return peers::Answer::text(
                R"([{"code":"en","targets":["es","fr"],"via":{"fr":"es"}},{"code":"es","targets":["en","zh"]}])", "application/json");
        if (request.path() == "/translate")
            return translationtest::translateAnswer(request);
        return peers::Answer::statusOnly(404);
    });
    auto& main = screen.c();
    ASSERT_TRUE(main.halo().haloMenuVC());
    // Reopens the halo on pane 1 and waits, bounded at 200 turns, until the asking of translation
    // targets has ended.
    auto openHalo = [&] {
        main.halo().setMenuVisible(false);
        main.webPanes().setCurrentLumorandeViewId(1);
        main.halo().didPressBrowserToolBar();
        for (int turn = 0; turn < 200 && main.pageTranslator().isAskingTranslationTargets(); ++turn)
            RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
        ASSERT_FALSE(main.pageTranslator().isAskingTranslationTargets());
    };
    openHalo();
    const auto& flags = main.halo().haloMenuVC()->flags();
    struct Case {
        const char* key;
        bool dimmed;
    };
    // de and ja appear in no entry's targets and are dimmed; the read-aloud key is not dimmed.
    const Case cases[] = {
        { "transESKey", false },
        { "transFRKey", false },
        { "transENKey", false },
        { "transCNKey", false },
        { "transDEKey", true },
        { "transJAKey", true },
        { "readDEKey", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(HaloMenuViewController::isDimmed(Dictionary { { "title", Value(c.key) } }, flags), c.dimmed);
    }

    // Chosen all the same, a dimmed language says why, and a key that reaches the dispatch
    // asks nothing of the service.
    main.pressDisabledHaloCommand("transDEKey");
    // Pressing a dimmed key gives a notice naming the language code.
    EXPECT_EQ(lastToast(), "The translation service cannot translate into this language (de).");
    // Toasts are cleared so the next notice is known to be a new one.
    ToastManager::resetSharedManager();
    // Through the normal dispatch, the unreachable language is refused too and nothing is awaited.
    screen.chooseHaloKey("transJAKey");
    EXPECT_EQ(lastToast(), "The translation service cannot translate into this language (ja).");
    EXPECT_FALSE(screen.c().pageCommands().awaitsAnything(1));
    EXPECT_EQ(screen.server.requestCount(), 1u) << "only the list was asked for";

    // Asked once per service; a service without a list dims nothing.
    openHalo();
    // Reopening does not ask the service again.
    EXPECT_EQ(screen.server.requestCount(), 1u);
    listed = false;
    // After forgetting, the list is asked for again; it now gets 404, so nothing is dimmed.
    main.pageTranslator().forgetTranslationTargets();
    openHalo();
    EXPECT_TRUE(main.halo().haloMenuVC()->flags().unavailableItems.empty());
}

TEST(PageTranslation, ABatchIdIsReadFromTheStartOfAnyBatchMessage)
{
    // The id is read from the start of a message even when the rest is cut off or holds other
    // keys; a string id, or a message ending right after the number, gives nothing.
    EXPECT_EQ(browser::translationBatchId(R"({"tr146":12,"q":[)"), 12);
    EXPECT_EQ(browser::translationBatchId(R"({"tr146":0,"tooLong":5000000})"), 0);
    EXPECT_FALSE(browser::translationBatchId(R"({"tr146":"12"})"));
    EXPECT_FALSE(browser::translationBatchId(R"({"tr146":12)"));
}

TEST(PageTranslation, TheDocumentIsTypedIntoTheTranslationPageUnderTheDesktopIdentity)
{
    TranslationScreen screen;
    screen.c().webPanes().setCurrentLumorandeViewId(3);
    screen.c().documentEditor().textView()->setText("He said \"hi\" and it's\r\nnext line");
    // The translation page host points at the loopback server, whose pages hold a source text area
    // and a gt-submit button.
    Settings::set("translate.page_host", translationtest::hostOf(screen.server));
    screen.env.world->pagesMatching("http://" + translationtest::hostOf(screen.server) + "/*").html
        = "<html><body><textarea id='source'></textarea><button id='gt-submit'>Translate</button></body></html>";

    screen.chooseHaloKey("transDEKey");
    // The desktop identity is in use while the translation page loads.
    EXPECT_EQ(WebView::userAgent(), WebPanes::desktopUserAgent());
    screen.env.time.advance(1);
    auto shown = screen.pane(3).views().webView->request();
    ASSERT_TRUE(shown);
    // The page opens with placeholder text, source auto and target de.
    EXPECT_EQ(shown->url().absoluteString(),
        "http://" + translationtest::hostOf(screen.server) + "/translate_t?text=Translating...&sl=auto&tl=de");

    // The translation page has its document ready by the time the text is due.
    screen.pane(3).markDOMLoaded();
    // The text goes in 2.5 seconds after the page's document is marked loaded.
    screen.env.time.advance(2.5);
    const std::string fill = "document.getElementById('source').value =\"He said \\\"hi\\\" and it's\\u000d\\u000anext line\";";
    EXPECT_EQ(screen.evaluated(3, fill), 1);
    EXPECT_EQ(fill.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(screen.evaluated(3, "document.getElementById('gt-submit').click();"), 1);
    EXPECT_EQ(WebView::userAgent(), WebPanes::deviceUserAgent()) << "the device identity once the text is in";
}

TEST(PageTranslation, TheSecondHalfOfAnotherPaneOnlyRestoresTheDeviceIdentity)
{
    TranslationScreen screen;
    WebPanes::activateDesktopAgent();
    // Pane 2 is not showing the translation page, so the call only restores the device identity
    // and clicks no submit button.
    screen.c().pageTranslator().copyToGoogleTranslateSourceTextArea(2);
    EXPECT_EQ(WebView::userAgent(), WebPanes::deviceUserAgent());
    EXPECT_TRUE(std::none_of(screen.web(2)->evaluatedScripts().begin(), screen.web(2)->evaluatedScripts().end(),
        [](const std::string& script) { return script.find("gt-submit") != std::string::npos; }));
}

TEST(PageTranslation, AServiceWithoutATranslationPageGetsTheApplicationsOwnAndItsSubmitTranslatesThroughTheService)
{
    TranslationScreen screen;
    screen.c().webPanes().setCurrentLumorandeViewId(3);
    screen.c().documentEditor().textView()->setText("Fair winds");

    screen.chooseHaloKey("transDEKey");
    screen.env.time.advance(1);
    auto shown = screen.pane(3).views().webView->request();
    ASSERT_TRUE(shown);
    // No page host is named, so the application's own page is shown and the server is not asked
    // for it.
    EXPECT_EQ(shown->url().absoluteString(), "tellora-app://bundle/translate_t?text=Translating...&sl=auto&tl=de");
    EXPECT_EQ(screen.server.requestCount(), 0u) << "the page comes from the application";

    screen.pane(3).markDOMLoaded();
    screen.env.time.advance(2.5);
    // The own page gets a submit binding for de before its button is clicked.
    EXPECT_EQ(screen.evaluated(3, browser::ownPageSubmitBinding("de")), 1);
    EXPECT_EQ(screen.evaluated(3, "document.getElementById('gt-submit').click();"), 1);
    // The page's batches go to the service like any translated page's, and its end comes once.
    screen.postBatch(3, R"({"tr146":1,"target":"de","q":["Fair winds"]})");
    // The page's batch reaches the service like any translated page's.
    EXPECT_EQ(screen.server.requestCount(), 1u);
    screen.complete(3, "lumorande://translationFinished=3");
    EXPECT_TRUE(screen.c().pageTranslator().isTranslated(3));
    EXPECT_FALSE(screen.c().pageCommands().awaitsAnything(3));
}

TEST(PageTranslation, APageLoadedWithADetectionServiceNamedOffersTranslationWhenNotInEnglish)
{
    struct Case {
        const char* answer;
        bool offered;
    };
    const Case cases[] = {
        { R"({"responseData":{"language":"de","confidence":0.5}})", true },
        { R"({"responseData":{"language":"en","confidence":0.9}})", false },
        { R"({"responseData":{"language":"de","confidence":0.09}})", false },
    };
    // German at 0.5 is offered, English is not, and German at 0.09 is below the threshold.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.answer);
        TranslationScreen screen;
        peers::OriginServer detector;
        detector.route("/ajax/services/language/detect", peers::Answer::text(test.answer, "application/json"));
        // The detection host is named after the screen is built, so only the load below is
        // checked.
        Settings::set("translate.detect_host", translationtest::hostOf(detector));
        ToastManager::resetSharedManager();
        PaneState& first = screen.pane(1);
        // A new address, as the URL bar starts it.
        first.forgetPageDetection();
        first.views().webView->loadRequest(net::URLRequest(*net::URL::parse("http://site.test/other")));
        screen.env.time.advance(1);
        EXPECT_TRUE(first.detectedLang());
        // Waits up to 200 turns for the detector to be asked, then 10 more so its answer is
        // handled.
        for (int turn = 0; turn < 200 && detector.requestCount() == 0; ++turn)
            RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
        for (int turn = 0; turn < 10; ++turn)
            RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
        ASSERT_GE(detector.requestCount(), 1u);
        // The text sent for detection is the page's innerText answer, percent-encoded.
        EXPECT_EQ(detector.requests()[0].target, "/ajax/services/language/detect?v=1.0&q=morning%20Good");
        EXPECT_EQ(screen.c().pageTranslator().isTranslatable(1), test.offered);
        EXPECT_EQ(lastToast().starts_with("It seems that this page (or part of it) is in another language."), test.offered);
        if (test.offered) {
            EXPECT_TRUE(lastToast().ends_with("\nPage language: German")) << lastToast();
        }
    }
}

TEST(PageTranslation, TheOfferToTranslateGoesWithThePageThatMadeIt)
{
    TranslationScreen screen;
    peers::OriginServer detector;
    detector.route("/ajax/services/language/detect",
        peers::Answer::text(R"({"responseData":{"language":"de","confidence":0.5}})", "application/json"));
    Settings::set("translate.detect_host", translationtest::hostOf(detector));
    // Opens an address as a fresh page and waits for its new detection request, then 10 more turns
    // for the answer.
    auto open = [&](const std::string& address) {
        const std::size_t asked = detector.requestCount();
        screen.pane(1).forgetPageDetection();
        screen.pane(1).views().webView->loadRequest(net::URLRequest(*net::URL::parse(address)));
        screen.env.time.advance(1);
        ASSERT_TRUE(testsupport::runUntil([&] { return detector.requestCount() > asked; }));
        for (int turn = 0; turn < 10; ++turn)
            RunLoop::main()->runMode(kDefaultRunLoopMode, Clock::current().now() + 0.05, true);
    };

    open("http://site.test/german");
    ASSERT_TRUE(testsupport::runUntil([&] { return screen.c().pageTranslator().isTranslatable(1); }));

    // The next page is in English: the pane no longer offers to translate.
    detector.route("/ajax/services/language/detect",
        peers::Answer::text(R"({"responseData":{"language":"en","confidence":0.9}})", "application/json"));
    // The detector's answer is switched to English before the second page opens.
    open("http://site.test/english");
    // The offer from the German page does not carry over to the English one.
    EXPECT_FALSE(screen.c().pageTranslator().isTranslatable(1));
}
