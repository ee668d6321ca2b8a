#include "StartUpEnvironment.h"
#include "browser/CommandSheet.h"
#include "browser/FindOnPage.h"
#include "browser/LookUps.h"
#include "browser/PageTranslator.h"
#include "browser/ReadingList.h"
#include "browser/WebPanes.h"
#include "editor/DocumentEditor.h"
#include "editor/Sketch.h"
#include "mainscreen/Halo.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/Launcher.h"
#include "mainscreen/NetworkMonitor.h"
#include "mainscreen/PageGestures.h"
#include "mainscreen/ScreenWindow.h"
#include "mainscreen/SessionLifeCycle.h"
#include "mainscreen/Sharing.h"
#include "mainscreen/ToastNotification.h"
#include "mainscreen/ToastNotificationButton.h"
#include "speech/ReadAloud.h"
#include "support/MainScreenUnderTest.h"

#include "speech/SpeechTestSupport.h"

#include "browser/PageTranslator.h"
#include "library/DbManager.h"
#include "views/PVPopoverController.h"

#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/services/ImagePickerController.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PrintInteractionController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>

using namespace platform;
using mainscreentest::StartUpEnvironment;

namespace {

std::string lastToast()
{
    auto shown = ToastManager::sharedManager().shownButtons();
    return shown.empty() ? std::string() : shown.back()->notification()->description();
}

// Whether a notice with this text was shown (since the last reset); a late notice of
// another command, such as a feed's failure, may have come after it.
bool toastShown(const std::string& text)
{
    for (auto& button : ToastManager::sharedManager().shownButtons()) {
        if (button->notification()->description() == text)
            return true;
    }
    return false;
}

double lastToastTime()
{
    auto shown = ToastManager::sharedManager().shownButtons();
    return shown.empty() ? 0 : shown.back()->notification()->displaytime();
}

class HaloDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.time.advance(5);
        screen.webPanes().setCurrentLumorandeViewId(1);
        screen.sessionLifeCycle().setBootingLumorande(false);
    }

    void choose(const std::string& title)
    {
        screen.halo().setMenuVisible(true);
        screen.pressHaloCommand(title);
        env.time.advance(0.1);
    }

    // The texts that reached the speech platform to be spoken, waiting for it a little.
    bool spoke(const std::string& text)
    {
        auto sent = [&] {
            for (const auto& body : peer->bodies()) {
                auto message = speechtest::parseMessage(body);
                if (message && message->code == kSpeakCode && message->payload.ends_with(" " + text + " "))
                    return true;
            }
            return false;
        };
        return speechtest::runUntil(sent, 5);
    }

    std::string lastRequestOf(int n)
    {
        auto web = std::dynamic_pointer_cast<headless::WebViewDouble>(screen.paneWebView(n));
        auto urls = web ? web->requestURLs() : std::vector<std::string>();
        return urls.empty() ? std::string() : urls.back();
    }

    static constexpr const char* kSpeakCode = "7972882937251";

    StartUpEnvironment env;
    // The speech platform, for the tests whose commands speak.
    std::optional<speechtest::PlatformPeer> peer;
    testsupport::MainScreenUnderTest screen;
};

TEST(HaloWebTags, LinkAndImagePartsAreReadAndTheLaterPartWins)
{
    struct Case {
        const char* tags;
        const char* href;
        const char* text;
        const char* imgSrc;
    } cases[] = {
        { "A||docs%2Fpage.html||Example::IMG||pic.png", "docs/page.html", "Example", "pic.png" },
        { "A||newWindow:http://x.test/a", "http://x.test/a", "", "" },
        { "A||one.html||First::A||two.html", "two.html", "", "" },
        { "", "", "", "" },
        { "SPAN||nothing", "", "", "" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.tags);
        auto parsed = Halo::parseWebTags(c.tags);
        EXPECT_EQ(parsed.href, c.href);
        EXPECT_EQ(parsed.text, c.text);
        EXPECT_EQ(parsed.imgSrc, c.imgSrc);
    }
}

TEST_F(HaloDispatchTest, NilChoiceOnlyClearsTheHaloStateAfterReadingTheTags)
{
    screen.halo().setSelectedWebTagsString("A||docs%2Fpage.html||Example");
    screen.halo().setMenuVisible(true);
    // A language the label does not show yet: a refresh would show it.
    const std::string label = screen.readAloud().currentVoice();
    screen.readAloud().setTTSLang("Danish");
    screen.halo().haloMenuDidFinished(std::nullopt);

    EXPECT_FALSE(screen.halo().isMenuVisible());
    EXPECT_EQ(screen.halo().selectedWebTagsString(), "");
    EXPECT_EQ(screen.halo().selectedWebText(), "Example");
    EXPECT_EQ(screen.readAloud().currentVoice(), label);
    EXPECT_FALSE(screen.halo().haloMenuVC()->view()->superview());
}

// Each command reaches its operation: observed through what that operation changes. The
// commands that speak are last, checked by what reaches the speech platform.
TEST_F(HaloDispatchTest, FeatureCommandsReachTheirOperations)
{
    using C = testsupport::MainScreenUnderTest;
    peer.emplace();
    auto toast = [](const char* text) { return [text](C&) { EXPECT_TRUE(toastShown(text)) << "last notice: " << lastToast(); }; };
    auto speaks = [this](const std::string& text) { return [this, text](C&) { EXPECT_TRUE(spoke(text)) << text; }; };
    auto withHistory = [](int index) {
        return [index](C& c) {
            PaneHistory& history = c.webPanes().pane(1)->history();
            history.clear();
            history.push("http://a.test/1");
            history.push("http://a.test/2");
            history.returnTo(index);
        };
    };
    auto select = [](const char* text) { return [text](C& c) { c.halo().setSelectedWebText(text); }; };
    // A composer an earlier case left up is closed as a person closes it.
    auto closeMail = [](C& c) {
        if (auto composer = std::dynamic_pointer_cast<MailComposeViewController>(c.presentedScreen()))
            composer->cancel();
    };
    auto document = [closeMail](const char* text) {
        return [text, closeMail](C& c) {
            c.documentEditor().textView()->setText(text);
            c.documentEditor().titleField()->setText("Halo Notes");
            closeMail(c);
        };
    };
    auto paneLoads = [this](int n, std::function<std::string()> fragment) {
        return [this, n, fragment](
                   C&) { EXPECT_NE(lastRequestOf(n).find(fragment()), std::string::npos) << lastRequestOf(n) << " lacks " << fragment(); };
    };
    auto host = [](const std::string& url) { return [url] { return url.substr(url.find("//") + 2); }; };
    auto setting = [](const char* key) { return [key] { return Settings::string(key); }; };
    auto fixed = [](const char* text) { return [text] { return std::string(text); }; };
    int readLaterCount = 0;

    struct Case {
        const char* key;
        std::function<void(C&)> prepare;
        std::function<void(C&)> check;
    } cases[] = {
        { "voiceVerySlowKey", {},
            [](C& c) {
                EXPECT_EQ(c.readAloud().TTSSpeed(), "5");
                EXPECT_EQ(lastToast(), "Voice speed changed to Very Slow");
                EXPECT_EQ(UserDefaults::standard().string("TTSSpeed").value_or(""), "40");
            } },
        { "voiceSlowKey", {}, [](C& c) { EXPECT_EQ(c.readAloud().TTSSpeed(), "25"); } },
        { "voiceNormalKey", {}, [](C& c) { EXPECT_EQ(c.readAloud().TTSSpeed(), "40"); } },
        { "voiceFastKey", {}, [](C& c) { EXPECT_EQ(c.readAloud().TTSSpeed(), "55"); } },
        { "voiceVeryFastKey", {}, [](C& c) { EXPECT_EQ(c.readAloud().TTSSpeed(), "85"); } },
        { "copyLinkKey", [](C& c) { c.halo().setSelectedWebTagsString("A||http%3A%2F%2Fx.test%2Fa||X"); },
            [](C&) {
                EXPECT_EQ(Pasteboard::general().string().value_or(""), "http://x.test/a");
                EXPECT_EQ(lastToast(), "Link copied to Pasteboard. You can paste it in other Apps");
            } },
        // An address that cannot be fetched gives no picture, and the notice says so.
        { "copyImageKey", [](C& c) { c.halo().setSelectedWebTagsString("IMG||pic.png"); },
            [](C&) {
                EXPECT_EQ(Pasteboard::general().string().value_or(""), "pic.png");
                EXPECT_EQ(lastToast(), "The picture could not be downloaded; its address was copied.");
            } },
        { "saveImageKey", [](C& c) { c.halo().setSelectedWebTagsString("IMG||pic.png"); }, toast("The picture could not be downloaded.") },
        { "copyScribelKey", document("my document"), [](C&) { EXPECT_EQ(Pasteboard::general().string().value_or(""), "my document"); } },
        { "favoritesKey", [](C& c) { c.launcher().hideLauncher(false); }, [](C& c) { EXPECT_TRUE(c.launcher().isLauncherVisible()); } },
        { "savedScribelsKey", [](C& c) { c.launcher().hideLauncher(false); }, [](C& c) { EXPECT_TRUE(c.launcher().isLauncherVisible()); } },
        { "htmlPreviewKey", [](C& c) { c.readAloud().setTTSLang("German"); },
            [](C& c) {
                EXPECT_EQ(c.readAloud().TTSLang_TRANS(), "German");
                EXPECT_EQ(c.readAloud().AVATAR_VOICE1_TRANS(), c.readAloud().voiceName());
            } },
        { "firstLanguageKey", {}, [](C& c) { EXPECT_EQ(c.readAloud().TTSLang(), "EnglishUs"); } },
        { "readerKey", {}, toast("Cleaning current Web page...") },
        { "secondLanguageKey", [](C& c) { c.readingList().setReaderActivated(1, true); },
            [](C& c) { EXPECT_EQ(c.readAloud().TTSLang(), "EnglishGb"); } },
        { "RSSKey", [](C& c) { c.readingList().setRSSfeeds(1, "http://x.test/feed.rss"); }, toast("Loading RSS Feed...") },
        { "goBackKey", withHistory(1), [](C& c) { EXPECT_EQ(c.webPanes().pane(1)->historyIdx(), 0); } },
        { "goForwardKey", withHistory(0), [](C& c) { EXPECT_EQ(c.webPanes().pane(1)->historyIdx(), 1); } },
        { "reloadKey", [](C& c) { c.webPanes().pane(1)->reloadEnded(); }, [](C& c) { EXPECT_TRUE(c.webPanes().pane(1)->isReloading()); } },
        { "deleteHistoryKey", withHistory(1),
            [](C& c) {
                EXPECT_TRUE(c.webPanes().pane(1)->history().empty());
                // The feed the RSS key started may report its failure in between.
                bool told = false;
                for (auto& button : ToastManager::sharedManager().shownButtons())
                    told = told || button->notification()->description() == "Web Browser History deleted";
                EXPECT_TRUE(told);
            } },
        { "deleteCookiesKey", {}, toast("Web Browser Cookies deleted") },
        { "addNewIconKey", [](C& c) { c.launcher().hideLauncher(false); }, toast("Current Web Page added to your favorites") },
        { "aboutKey", {},
            [](C& c) {
                EXPECT_TRUE(c.halo().isAboutLumorandeViewVisible());
                ASSERT_TRUE(c.halo().aboutLumorandeView());
                EXPECT_EQ(c.halo().aboutLumorandeView()->superview(), c.view());
            } },
        { "newURLKey", [](C& c) { c.launcher().setTypingInField(false); }, [](C& c) { EXPECT_TRUE(c.launcher().isTypingInField()); } },
        { "findOnPageKey",
            [](C& c) {
                c.halo().setSelectedWebText("needle");
                c.launcher().setTypingInField(false);
                auto& bar = c.findOnPage().outletsForBinding();
                if (!bar.findOnPage) {
                    bar.findOnPage = std::make_shared<TextField>();
                    c.view()->addSubview(bar.findOnPage);
                    c.findOnPage().connectFields();
                }
                if (!bar.searchToolBar) {
                    bar.searchToolBar = std::make_shared<View>();
                    c.view()->addSubview(bar.searchToolBar);
                }
                bar.searchToolBar->setHidden(true);
            },
            [](C& c) {
                const auto& bar = c.findOnPage().views();
                EXPECT_EQ(bar.findOnPage->text(), "needle");
                EXPECT_TRUE(bar.findOnPage->isFirstResponder());
                EXPECT_FALSE(bar.searchToolBar->isHidden());
                EXPECT_TRUE(c.launcher().isTypingInField());
                bar.findOnPage->resignFirstResponder();
            } },
        // Look-ups of the selection open the neighbouring pane; the sites open in pane 3.
        { "googleKey", select("kitten"), paneLoads(2, fixed("q=kitten")) },
        { "bingKey", select("puppy"), paneLoads(2, fixed("q=puppy")) },
        { "yahooKey", select("parrot"), paneLoads(2, fixed("p=parrot")) },
        { "wikipediaKey", select("otter"), paneLoads(2, fixed("search=otter")) },
        { "dictionaryKey", select("badger"), paneLoads(2, fixed("badger")) },
        { "googleKeyL1", {}, paneLoads(3, host(screen.lookUps().searchEngineSiteURL())) },
        { "wikipediaKeyL1", {}, paneLoads(3, host(screen.lookUps().encyclopediaSiteURL())) },
        { "dictionaryKeyL1", {}, paneLoads(3, host(screen.lookUps().dictionarySiteURL())) },
        { "yahooKeyL1", {}, paneLoads(3, setting("lookup.yahoo_host")) },
        { "bingKeyL1", {}, paneLoads(3, setting("lookup.bing_host")) },
        { "newWindowKey", [](C& c) { c.halo().setSelectedWebTagsString("A||http%3A%2F%2Fx.test%2Fnew||New"); },
            paneLoads(3, fixed("http://x.test/new")) },
        { "toScribelKey", [](C& c) { c.halo().setSelectedWebText("quoted words"); },
            [](C& c) { EXPECT_NE(c.documentEditor().textView()->text().find("quoted words"), std::string::npos); } },
        { "toScribelKeyL", [](C& c) { c.webPanes().pane(1)->views().title->setText("Pane Title"); },
            [](C& c) {
                EXPECT_NE(c.documentEditor().textView()->text().find("Pane Title"), std::string::npos);
                EXPECT_EQ(c.documentEditor().counterLabel()->text(), c.documentEditor().counterText(c.documentEditor().textView()->text()));
            } },
        { "undoKey",
            [](C& c) {
                c.documentEditor().textView()->setText("");
                c.documentEditor().textView()->insertText("typed");
            },
            [](C& c) { EXPECT_EQ(c.documentEditor().textView()->text(), ""); } },
        { "redoKey", {}, [](C& c) { EXPECT_EQ(c.documentEditor().textView()->text(), "typed"); } },
        { "scribelKey", document("an old text"), [](C& c) { EXPECT_EQ(c.documentEditor().textView()->text(), ""); } },
        { "sketchKey",
            [](C& c) {
                if (c.sketch().isPaintingMode())
                    c.sketch().toggleEditor();
            },
            [](C& c) { EXPECT_TRUE(c.sketch().isPaintingMode()); } },
        { "copySketchKey", {}, toast("Sketch copied to Pasteboard. You can paste it in other Apps") },
        { "saveSketchInPhotosKey", {}, toast("Sketch saved in your Photos Library") },
        { "loadSketchFromPhotosKey", {},
            [](C& c) {
                ASSERT_TRUE(c.sketch().photoPopover());
                EXPECT_EQ(c.sketch().photoPopover()->contentViewController(), c.sketch().photoPicker());
            } },
        { "emailSketchKey", closeMail, [](C& c) { EXPECT_TRUE(c.sharing().isEditingMail()); } },
        { "emailScribelKey", document("Mail me"), [](C& c) { EXPECT_TRUE(c.sharing().isEditingMail()); } },
        { "emailPDFKey", document("Mail me as PDF"), [](C& c) { EXPECT_TRUE(c.sharing().isEditingMail()); } },
        { "printScribelKey", document("Print me"),
            [](C&) { EXPECT_NE(PrintInteractionController::shared().lastOutputPath().find("Halo Notes"), std::string::npos); } },
        { "unlinkCloudStoreKey", {}, toast("Already Unlinked!") },
        { "savePDFKey", [&](C& c) { readLaterCount = c.library().getLumoRecordsCount("readlater_table"); },
            [&](C& c) { EXPECT_EQ(c.library().getLumoRecordsCount("readlater_table"), readLaterCount + 1); } },
        // The e-mail of a held link mails it, and the selection it made is forgotten.
        { "emailKey", [](C& c) { c.halo().setSelectedWebTagsString("A||http%3A%2F%2Fx.test%2Fm||Mail link"); },
            [](C& c) {
                EXPECT_TRUE(c.sharing().isEditingMail());
                EXPECT_EQ(c.halo().selectedWebText(), "");
            } },
        // The export goes out to the platform; how soon it ends depends on the peer, so
        // the request is what is checked, not the busy flag.
        { "exportMP3Key", document("Export me"),
            [this](C& c) {
                EXPECT_TRUE(spoke("Export me"));
                EXPECT_FALSE(c.readAloud().sendMP3ViaEmail());
                c.readAloud().cancelDownloadingMP3();
                // One export at a time: the next key's waits for this one's end.
                EXPECT_TRUE(testsupport::runUntil([&] { return !c.readAloud().isExportingMP3(); }));
            } },
        { "emailMP3Key", document("Export and mail me"),
            [this](C& c) {
                EXPECT_TRUE(spoke("Export and mail me"));
                EXPECT_TRUE(c.readAloud().sendMP3ViaEmail());
                c.readAloud().cancelDownloadingMP3();
            } },
        { "talkKey", select("Say the selection"), speaks("Say the selection") },
        { "firstLanguageWordsKey", [](C& c) { c.halo().setSelectedWebTagsString("A||x.html||The link words"); },
            [this](C& c) {
                EXPECT_TRUE(spoke("The link words"));
                EXPECT_EQ(c.halo().selectedWebText(), "");
            } },
        { "secondLanguageWordsKey", select("Second words"), speaks("Second words") },
        { "secondLanguageKey",
            [](C& c) {
                c.readingList().setReaderActivated(1, false);
                c.readingList().setRSSActivated(1, false);
                c.halo().setSelectedWebText("Outside reader mode");
            },
            speaks("Outside reader mode") },
        { "firstLanguageScribelKey", document("First language document"), speaks("First language document") },
        { "secondLanguageScribelKey", document("Second language document"), speaks("Second language document") },
    };
    screen.networkMonitor().setConnected(true);
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        ToastManager::resetSharedManager();
        Pasteboard::general().setItems({});
        screen.webPanes().setCurrentLumorandeViewId(1);
        if (c.prepare)
            c.prepare(screen);
        choose(c.key);
        c.check(screen);
    }
}

TEST_F(HaloDispatchTest, ClosingStepClosesTheMenuAndRefreshesTheVoiceLabelExceptForFind)
{
    screen.readAloud().setTTSSpeed("55");
    choose("noSuchKey");
    EXPECT_FALSE(screen.halo().isMenuVisible());
    EXPECT_EQ(screen.readAloud().currentVoice(),
        screen.readAloud().TTSLang() + ":" + screen.readAloud().voiceName() + ":" + screen.readAloud().currentTTSSpeed());

    const std::string label = screen.readAloud().currentVoice();
    screen.readAloud().setTTSSpeed("85");
    choose("findOnPageKey");
    EXPECT_EQ(screen.readAloud().currentVoice(), label) << "not refreshed";
    EXPECT_TRUE(screen.launcher().isTypingInField());
}

TEST_F(HaloDispatchTest, EveryCommandKeyIsComparedOnceInTableOrder)
{
    const auto& table = screen.halo().commands();
    std::set<std::string> seen;
    for (auto& command : table)
        EXPECT_TRUE(seen.insert(command.key).second) << command.key;
    // The voice list sits between the second and the third reading language.
    auto position = [&](const std::string& key) {
        return std::find_if(table.begin(), table.end(), [&](auto& c) { return c.key == key; }) - table.begin();
    };
    EXPECT_EQ(position("setTTSLangKey"), position("kreadCNTKey") + 1);
    EXPECT_EQ(position("readUSKey"), position("setTTSLangKey") + 1);
    EXPECT_LT(position("voiceVeryFastKey"), position("readCNKey"));
    EXPECT_LT(position("kreadNOKey"), position("transCNKey"));
    // Every key the bundle's halo lists carry is a command of the table.
    for (const auto& file : HaloMenuViewController::menuFileNames()) {
        std::function<void(const Array&)> walk = [&](const Array& menu) {
            for (auto& entry : menu) {
                if (!entry.isDictionary())
                    continue;
                const auto& item = entry.asDictionary();
                auto title = item.find("title");
                auto sub = item.find("subMenu");
                if (sub != item.end() && sub->second.isArray()) {
                    walk(sub->second.asArray());
                } else if (title != item.end()) {
                    EXPECT_TRUE(seen.count(title->second.toString())) << file << ": " << title->second.toString();
                }
            }
        };
        walk(HaloMenuViewController::loadMenu(file));
    }
}

TEST_F(HaloDispatchTest, ReadKeySavesTheSevenSettingsAndTellsTheUser)
{
    screen.readAloud().setTTSSpeed("25");
    choose("readDKKey");
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(screen.readAloud().TTSLang(), "Danish");
    EXPECT_EQ(defaults.string("TTSLang").value_or(""), "Danish");
    EXPECT_EQ(defaults.string("AVATAR_VOICE1").value_or(""), "Frida");
    EXPECT_EQ(defaults.string("FIRST_LANGUAGE_TRANS").value_or(""), "da");
    EXPECT_EQ(defaults.string("TTSSpeed").value_or(""), "25");
    auto dictionary = defaults.string("URL_DICTIONARY_FIRSTLANGUAGE").value_or("");
    EXPECT_EQ(dictionary, "http://dk." + Settings::string("lookup.dictionary_host"));
    EXPECT_EQ(defaults.string("URL_WIKIPEDIA_FIRSTLANGUAGE").value_or(""), "http://dk." + Settings::string("lookup.encyclopedia_host"));
    EXPECT_EQ(defaults.string("URL_GOOGLE_FIRSTLANGUAGE").value_or(""), "http://" + Settings::string("lookup.search_host_stem") + ".dk");
    EXPECT_EQ(lastToast(), "TTS Read Aloud language changed to Danish");
    EXPECT_EQ(lastToastTime(), 7.0);
    // The label shows the new voice.
    EXPECT_EQ(screen.readAloud().currentVoice(), "Danish:Frida:" + screen.readAloud().currentTTSSpeed());
}

TEST_F(HaloDispatchTest, KReadKeyChangesTheRunOnlyAndEsperantoKeepsTheSites)
{
    choose("kreadDKKey");
    EXPECT_EQ(screen.readAloud().TTSLang(), "Danish");
    EXPECT_NE(UserDefaults::standard().string("TTSLang").value_or(""), "Danish");

    const auto& lookUps = screen.lookUps();
    auto sitesBefore = lookUps.dictionarySiteURL() + lookUps.searchEngineSiteURL();
    choose("readESPEKey");
    EXPECT_EQ(lookUps.dictionarySiteURL() + lookUps.searchEngineSiteURL(), sitesBefore);
    EXPECT_EQ(UserDefaults::standard().string("URL_DICTIONARY_FIRSTLANGUAGE").value_or(""), lookUps.dictionarySiteURL());
    EXPECT_EQ(screen.readAloud().voiceName(), "Leonor");
}

TEST_F(HaloDispatchTest, TranslateKeysSetTheTargetAndKeepTheVoiceWhereTheRowGivesNone)
{
    choose("transDEKey");
    EXPECT_EQ(screen.pageTranslator().firstTranslationLanguage(), "de");
    EXPECT_EQ(screen.readAloud().TTSLang_TRANS(), "German");
    EXPECT_EQ(screen.readAloud().AVATAR_VOICE1_TRANS(), "Katrin");
    choose("transJAKey");
    EXPECT_EQ(screen.pageTranslator().firstTranslationLanguage(), "ja");
    EXPECT_EQ(screen.readAloud().TTSLang_TRANS(), "German");
}

// The language chosen for a translation is the one a translated page is read in.
TEST_F(HaloDispatchTest, ATranslatedPageIsReadInTheTranslationLanguageAndVoice)
{
    peer.emplace();
    screen.webPanes().setCurrentLumorandeViewId(3);
    choose("transDEKey");
    // What the translation's completion leaves behind in pane 3.
    screen.pageTranslator().setTranslated(3, true);
    screen.halo().setSelectedWebText("Guten Tag");
    choose("talkKey");
    ASSERT_TRUE(spoke("Guten Tag"));
    bool german = false;
    for (const auto& body : peer->bodies()) {
        auto message = speechtest::parseMessage(body);
        if (message && message->code == kSpeakCode)
            german = message->payload.starts_with("c42|\\language=German  \\voice=Katrin \\speed=");
    }
    EXPECT_TRUE(german) << "the translated page is read with the translation's language and voice";
}

// ---- Triggers ----

// "SAY" on a selection, as the desktop raises the menu over the view that holds it: the
// selection is read aloud in the reading language.
TEST_F(HaloDispatchTest, SayReadsTheSelectedTextOfAPageOrTheDocumentAloud)
{
    peer.emplace();
    auto& page = env.world->pagesMatching("http://site.test/*");
    page.html = "<html><body><p>words on the page</p></body></html>";
    page.scriptHandler = [](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
        if (call.script == "getWebSelection()")
            return headless::ScriptReply("words on the page");
        return std::nullopt;
    };
    screen.networkMonitor().setConnected(true);
    screen.webPanes().pane(1)->views().webView->loadRequest(net::URLRequest(*net::URL::parse("http://site.test/a")));
    env.time.advance(2);
    auto& editorView = screen.documentEditor().textView();
    editorView->setText("a document with a selected part");
    editorView->setSelectedRange({ 18, 13 });

    struct Case {
        const char* name;
        std::shared_ptr<View> view;
        const char* spoken;
    } cases[] = {
        { "page", screen.webPanes().pane(1)->views().webView, "words on the page" },
        { "document", editorView, "selected part" },
    };
    auto& menu = MenuController::shared();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen.webPanes().setCurrentLumorandeViewId(1);
        // The finger that made the selection went down on the view.
        screen.pageGestures().setLocationTapWeb(c.view->convertPointToView(Point(20, 20), screen.view().get()));
        ASSERT_TRUE(menu.showMenuFromView(c.view, Rect(10, 10, 1, 1)));
        // Beside the text view's own editing actions, SAY is the one the controller adds.
        EXPECT_THAT(menu.visibleActions(), ::testing::Contains("lumorandeContextMenu"));
        EXPECT_EQ(menu.titleForAction("lumorandeContextMenu"), "SAY");
        EXPECT_TRUE(menu.performAction("lumorandeContextMenu"));
        ASSERT_TRUE(spoke(c.spoken));
        std::string header;
        for (const auto& body : peer->bodies()) {
            auto message = speechtest::parseMessage(body);
            if (message && message->code == kSpeakCode && message->payload.ends_with(std::string(" ") + c.spoken + " "))
                header = message->payload.substr(0, message->payload.find("\\speed"));
        }
        EXPECT_EQ(header, "c42|\\language=EnglishUs  \\voice=Susan ") << "read in the reading language";
        editorView->resignFirstResponder();
    }
}

// The document options sheet's voices read the document whether or not a page's text was
// selected before; an empty document is answered with a notice.
TEST_F(HaloDispatchTest, TheDocumentSheetsVoicesReadTheDocument)
{
    peer.emplace();
    screen.halo().setSelectedWebText("");
    auto chooseRow = [this](const char* title) {
        const SheetRow* row = std::find_if(std::begin(sheetrows::kDocumentOptions), std::end(sheetrows::kDocumentOptions),
            [title](const SheetRow& candidate) { return candidate.title == std::string(title); });
        ASSERT_NE(row, std::end(sheetrows::kDocumentOptions)) << title;
        auto sheet = CommandSheet::create({ *row }, screen.commandSheetActions().handler());
        sheet->actionSheet_clickedButtonAtIndex(*sheet->sheet(), 0);
        env.time.advance(0.1);
    };
    for (const char* row : { "Susan", "Kate" }) {
        SCOPED_TRACE(row);
        const std::string text = std::string("the document read by ") + row;
        screen.documentEditor().textView()->setText(text);
        chooseRow(row);
        EXPECT_TRUE(spoke(text));
        screen.readAloud().stopTTS();
    }
    screen.documentEditor().textView()->setText("");
    chooseRow("Susan");
    EXPECT_EQ(lastToast(), "There's no text to convert. Please write some text before converting to speech");
}

// "LOOK UP" on a selection opens the text halo at the finger, and its look-ups take the
// selection to the neighbouring pane; while a document is edited the document's text halo.
TEST_F(HaloDispatchTest, LookUpOnASelectionOpensTheTextHaloWhoseSearchLooksItUp)
{
    auto& page = env.world->pagesMatching("http://site.test/*");
    page.html = "<html><body><p>kitten</p></body></html>";
    page.scriptHandler = [](const headless::ScriptCall& call) -> std::optional<headless::ScriptReply> {
        if (call.script == "getWebSelection()")
            return headless::ScriptReply("kitten");
        return std::nullopt;
    };
    screen.networkMonitor().setConnected(true);
    screen.webPanes().pane(1)->views().webView->loadRequest(net::URLRequest(*net::URL::parse("http://site.test/a")));
    env.time.advance(2);
    auto& editorView = screen.documentEditor().textView();
    editorView->setText("a document with a selected part");
    editorView->setSelectedRange({ 18, 13 });

    struct Case {
        const char* name;
        std::shared_ptr<View> view;
        const HaloMenu& (HaloMenuViewController::*menu)() const;
    } cases[] = {
        { "page", screen.webPanes().pane(1)->views().webView, &HaloMenuViewController::lumorandeContextTextMenu },
        { "document", editorView, &HaloMenuViewController::scribelContextTextMenu },
    };
    auto& menu = MenuController::shared();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen.webPanes().setCurrentLumorandeViewId(1);
        screen.pageGestures().setLocationTapWeb(c.view->convertPointToView(Point(20, 20), screen.view().get()));
        ASSERT_TRUE(menu.showMenuFromView(c.view, Rect(10, 10, 1, 1)));
        EXPECT_THAT(menu.visibleActions(), ::testing::Contains("lookUpContextMenu"));
        EXPECT_EQ(menu.titleForAction("lookUpContextMenu"), "LOOK UP");
        EXPECT_TRUE(menu.performAction("lookUpContextMenu"));
        // A page's selection is asked without waiting on it: the item acts once it is in.
        if (c.view != editorView)
            env.time.advance(0.1);
        auto& halo = screen.halo();
        EXPECT_TRUE(halo.isMenuVisible());
        ASSERT_TRUE(halo.haloMenuVC()->view()->superview());
        const auto& stack = halo.haloMenuVC()->menuStack();
        ASSERT_FALSE(stack.empty());
        EXPECT_TRUE(stack.front() == ((*halo.haloMenuVC()).*c.menu)()) << "the text halo is the one that opened";
        screen.pressHaloCommand("googleKey");
        env.time.advance(0.5);
        EXPECT_FALSE(halo.isMenuVisible());
        const int target = c.view == editorView ? 3 : 2;
        EXPECT_NE(lastRequestOf(target).find("q="), std::string::npos) << lastRequestOf(target);
        editorView->resignFirstResponder();
    }
}

TEST_F(HaloDispatchTest, HaloButtonOpensTheMainHaloOnlineAndNothingWhileOneIsUp)
{
    screen.networkMonitor().setConnected(true);
    screen.screenWindow().startIn(InterfaceOrientation::LandscapeRight);
    auto& button = screen.webPanes().outletsForBinding().haloBrowserMenu;
    if (!button)
        button = std::make_shared<Button>();
    EXPECT_FALSE(screen.halo().didPressedBrowsertHaloMenu());
    screen.halo().didPressHaloMenuButton(*button);
    EXPECT_TRUE(screen.halo().isMenuVisible());
    EXPECT_TRUE(screen.halo().didPressedBrowsertHaloMenu()) << "the halo came from the browser's button";
    EXPECT_FALSE(screen.halo().didPressedScribelHaloMenu());
    EXPECT_EQ(screen.pageGestures().locationTap().x, 900);
    EXPECT_EQ(screen.pageGestures().locationTap().y, 20);
    EXPECT_TRUE(screen.halo().haloMenuVC()->view()->superview());

    // A second press while the halo is up changes nothing.
    screen.pageGestures().setLocationTap(Point { 1, 1 });
    screen.halo().didPressHaloMenuButton(*button);
    EXPECT_EQ(screen.pageGestures().locationTap().x, 1);

    // After the dispatch the button works again.
    screen.halo().haloMenuDidFinished(std::nullopt);
    EXPECT_FALSE(screen.halo().didPressedBrowsertHaloMenu()) << "closing the halo forgets where it came from";
    screen.halo().didPressHaloMenuButton(*button);
    EXPECT_TRUE(screen.halo().isMenuVisible());
}

TEST_F(HaloDispatchTest, OfflineTheMainHaloStaysClosedButTheDocumentHaloOpens)
{
    screen.networkMonitor().setConnected(false);
    auto& button = screen.webPanes().outletsForBinding().haloBrowserMenu;
    if (!button)
        button = std::make_shared<Button>();
    screen.halo().didPressHaloMenuButton(*button);
    env.time.advance(0.1);
    EXPECT_FALSE(screen.halo().isMenuVisible());
    EXPECT_EQ(lastToast(), "Not connected to the Internet.");

    screen.halo().setScribelToolBarTapped(true);
    screen.halo().didPressHaloMenuButton(*button);
    EXPECT_TRUE(screen.halo().isMenuVisible());
}

TEST(HaloTriggerCentre, PhoneHaloCentreFollowsTheMainView)
{
    StartUpEnvironment env(DeviceIdiom::Phone);
    testsupport::MainScreenUnderTest screen;
    screen.view()->setFrame(Rect { Point { 0, 0 }, Size { 320, 460 } });
    screen.screenWindow().startIn(InterfaceOrientation::Portrait);
    auto centre = screen.halo().haloCentre();
    EXPECT_EQ(centre.x, 160);
    EXPECT_EQ(centre.y, 230);
}

}
