// The halo built alone, against fakes of the roles the screen plays for it: each control
// opens its halo (or says why not), each choice reaches the role that carries it out on
// the current pane, a reading language sets speech, translation and the look-ups and a
// "read" key keeps them, a translation language the service cannot reach is only
// explained, and the closing step after a choice refreshes the voice label unless the
// choice declined it.

#include "support/FakeHaloRoles.h"
#include "support/TestSupport.h"

#include "browser/LookUps.h"
#include "mainscreen/Halo.h"
#include "mainscreen/HaloMenuViewController.h"
#include "speech/ReadAloud.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using testsupport::FakeHaloScreen;
using testsupport::HaloCallLog;

namespace {

struct AloneHalo {
    AloneHalo()
    {
        Application::shared().reset();
        UserDefaults::resetStandard();
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
        Device::current().reset();
        halo.setMenu(HaloMenuViewController::create({}));
        screen.features.speech->setTTSLang("EnglishUs");
        screen.features.speech->setTTSSpeed("40");
    }
    ~AloneHalo()
    {
        Device::current().reset();
        DeviceInfo::reset();
    }

    // A choice from the halo that is up, with the page elements under the hold.
    void choose(const std::string& key, const std::string& heldTags = {})
    {
        halo.setMenuVisible(true);
        halo.setSelectedWebTagsString(heldTags);
        halo.haloMenuDidFinished(Dictionary { { "title", key } });
    }
    // The menu the halo shows, or nothing while none is up.
    const HaloMenu* shownMenu() const
    {
        const auto& stack = halo.haloMenuVC()->menuStack();
        return halo.isMenuVisible() && !stack.empty() ? &stack.front() : nullptr;
    }

    testsupport::VirtualTime time;
    FakeHaloScreen screen;
    Halo halo { screen.panes, screen.window, screen.window, screen.roles() };
};

TEST(HaloAlone, EachChoiceReachesItsRoleOnTheCurrentPane)
{
    struct Case {
        const char* key;
        HaloCallLog heard;
    };
    const Case cases[] = {
        { "favoritesKey", { "library.toggleLauncher" } },
        { "addNewIconKey", { "library.addNewIcon" } },
        { "savedScribelsKey", { "library.showSavedDocuments" } },
        { "toCloudStoreKey", { "library.toCloudStore" } },
        { "unlinkCloudStoreKey", { "library.unlinkCloudStore" } },
        { "goBackKey", { "panes.browserBack 2" } },
        { "goForwardKey", { "panes.browserForward 2" } },
        { "reloadKey", { "panes.reload_webView 2" } },
        { "deleteHistoryKey", { "browserTools.delHistory" } },
        { "deleteCookiesKey", { "browserTools.delCookies" } },
        { "newURLKey", { "browserTools.showNewURLBar" } },
        { "findOnPageKey", { "browserTools.showFindOnPage" } },
        { "RSSKey", { "reading.readRSS 2" } },
        { "readerKey", { "reading.readerWebsite 2" } },
        { "savePDFKey", { "reading.saveReadLaterOffline 2" } },
        { "emailKeyL1", { "pageSharing.emailWebsite 2" } },
        { "twitterKeyL1", { "pageSharing.twitterWebsite 2" } },
        { "facebookKey", { "pageSharing.facebookWebsite 2" } },
        { "facebookKeyL1", { "pageSharing.facebookWebsite 2" } },
        { "sharePageWithKey", { "pageSharing.shareWebsiteWith 2" } },
        { "facebookSelectionKey", { "textSharing.facebookContextMenu" } },
        { "shareSelectedTextWithKey", { "textSharing.shareSelectedTextWith" } },
        { "shareDocumentTextWithKey", { "textSharing.shareDocumentTextWith" } },
        { "emailKeyTell", { "tellAFriend.sendTellAFriendEmail" } },
        { "feedbackKey", { "tellAFriend.sendFeedbackEmail" } },
        { "twitterKeyTell", { "tellAFriend.postTellAFriendTwitter" } },
        { "facebookKeyTell", { "tellAFriend.postTellAFriendFacebook" } },
        { "undoKey", { "document.undoTextView" } },
        { "redoKey", { "document.redoTextView" } },
        { "scribelKey", { "document.createNewScribel" } },
        { "toScribelKeyL", { "document.scribelContextMenuL" } },
        { "toScribelKey", { "document.scribelContextMenu" } },
        { "emailScribelKey", { "documentOutput.emailScribel" } },
        { "emailPDFKey", { "documentOutput.emailPDFScribel" } },
        { "printScribelKey", { "documentOutput.printScribel" } },
        { "htmlPreviewKey", { "documentOutput.previewHTMLScribel" } },
        { "copyScribelKey", { "documentOutput.copyScribel" } },
        { "sketchKey", { "sketch.toggleSkecthEditor" } },
        { "copySketchKey", { "sketch.copySketch" } },
        { "emailSketchKey", { "sketch.emailSketch" } },
        { "loadSketchFromPhotosKey", { "sketch.loadSketchFromPhotos" } },
        { "saveSketchInPhotosKey", { "sketch.saveSketchInPhotos" } },
        { "setTTSLangKey", { "window.showCortain" } },
        { "noSuchKey", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        AloneHalo f;
        f.screen.panes.current = 2;
        f.choose(c.key);
        EXPECT_EQ(f.screen.calls, c.heard);
        EXPECT_FALSE(f.halo.isMenuVisible());
    }
}

// Without a current pane the pane's commands have nothing to act on.
TEST(HaloAlone, PaneCommandsDoNothingWithoutACurrentPane)
{
    for (const char* key :
        { "goBackKey", "reloadKey", "RSSKey", "readerKey", "savePDFKey", "emailKeyL1", "sharePageWithKey", "transDEKey" }) {
        SCOPED_TRACE(key);
        AloneHalo f;
        f.screen.panes.current = 0;
        f.choose(key);
        EXPECT_EQ(f.screen.calls, HaloCallLog {});
    }
}

// What the e-mail, twitter and "to document" keys do depends on what the hold and the
// selection left: a held link, a selection, the document, or else the page.
TEST(HaloAlone, SelectionKeysActOnTheHeldLinkTheSelectionTheDocumentOrThePage)
{
    struct Case {
        const char* name;
        const char* key;
        const char* heldTags;
        const char* selection;
        bool editingDocument;
        HaloCallLog heard;
        const char* selectionAfter;
    };
    const Case cases[] = {
        { "a held link is mailed as its markup", "emailKey", "A||http%3A%2F%2Fx.test%2Fa%3Fb%3D1%26c||Tom & Jerry", "", false,
            { "textSharing.emailSelectionMarkup <a href='http://x.test/a?b=1&amp;c'>Tom &amp; Jerry</a>" },
            "<a href='http://x.test/a?b=1&c'>Tom & Jerry</a>" },
        { "a held file link is not", "emailKey", "A||file%3A%2F%2F%2Ftmp%2Fx||Local", "", false, { "textSharing.emailContextMenu" },
            "Local" },
        { "the selection is mailed", "emailKey", "", "words", false, { "textSharing.emailContextMenu" }, "words" },
        { "without either the page is", "emailKey", "", "", false, { "pageSharing.emailWebsite 1" }, "" },
        { "the document's selection", "emailKey", "A||x.html||Link", "picked", true, { "textSharing.emailContextMenu" }, "Link" },
        { "the document without one", "emailKey", "", "", true, {}, "" },
        { "the selection is posted", "twitterKey", "", "words", false, { "textSharing.twitterContextMenu" }, "words" },
        { "else the page", "twitterKey", "", "", false, { "pageSharing.twitterWebsite 1" }, "" },
        { "a held link goes to the document as markup", "toScribelKey", "A||x.html||Link", "", false, { "document.scribelContextMenu" },
            "<a href='x.html'>Link</a>" },
        { "a held link opens in another pane", "newWindowKey", "A||http%3A%2F%2Fx.test%2Fn||New", "", false,
            { "browserTools.openLinkInAnotherPane http://x.test/n" }, "New" },
        { "no link, no other pane", "newWindowKey", "", "", false, {}, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AloneHalo f;
        f.screen.document.editing = c.editingDocument;
        f.halo.setSelectedWebText(c.selection);
        f.choose(c.key, c.heldTags);
        EXPECT_EQ(f.screen.calls, c.heard);
        EXPECT_EQ(f.halo.selectedWebText(), c.selectionAfter);
    }
}

TEST(HaloAlone, LookUpKeysLookUpTheSelectionOrOpenTheSites)
{
    AloneHalo f;
    f.screen.features.looking->setEncyclopediaSiteURL("http://wiki.test");
    for (const char* key : { "googleKey", "bingKey", "yahooKey", "wikipediaKey", "dictionaryKey" })
        f.choose(key);
    EXPECT_EQ(f.screen.calls,
        (HaloCallLog { "lookUps.googleContextMenu", "lookUps.bingContextMenu", "lookUps.yahooContextMenu", "lookUps.wikiContextMenu",
            "lookUps.dictionaryContextMenu" }));

    f.screen.calls.clear();
    f.choose("wikipediaKeyL1");
    f.choose("yahooKeyL1");
    EXPECT_EQ(f.screen.calls,
        (HaloCallLog { "browserTools.openURLInWindow http://wiki.test",
            "browserTools.openURLInWindow http://" + Settings::string("lookup.yahoo_host") }));
}

TEST(HaloAlone, SpeedKeysSetTheReadingSpeedAndSayItsName)
{
    AloneHalo f;
    f.choose("voiceSlowKey");
    EXPECT_EQ(f.screen.features.speech->TTSSpeed(), "25");
    EXPECT_EQ(f.screen.features.speechHost.notices, std::vector<std::string> { "Voice speed changed to Slow" });
    // The label shows the speed the choice set.
    EXPECT_EQ(f.screen.features.speech->currentVoice(),
        "EnglishUs:" + f.screen.features.speech->voiceName() + ":" + f.screen.features.speech->currentTTSSpeed());
}

// A "read" key sets the voice, the translation language and the sites, saves the seven
// settings and says so; a "kread" key only sets them.
TEST(HaloAlone, ReadingLanguageSetsSpeechTranslationAndLookUpsAndTheReadKeySavesThem)
{
    AloneHalo f;
    f.screen.features.speech->setTTSSpeed("25");
    f.choose("kreadDKKey");
    auto& speech = *f.screen.features.speech;
    const auto& lookUps = *f.screen.features.looking;
    EXPECT_EQ(speech.TTSLang(), "Danish");
    EXPECT_EQ(speech.voiceName(), "Frida");
    EXPECT_EQ(f.screen.translation.language, "da");
    EXPECT_EQ(lookUps.dictionarySiteURL(), "http://dk." + Settings::string("lookup.dictionary_host"));
    EXPECT_EQ(lookUps.encyclopediaSiteURL(), "http://dk." + Settings::string("lookup.encyclopedia_host"));
    EXPECT_EQ(lookUps.searchEngineSiteURL(), "http://" + Settings::string("lookup.search_host_stem") + ".dk");
    EXPECT_FALSE(UserDefaults::standard().string("TTSLang"));
    EXPECT_TRUE(f.screen.window.notices.empty());

    f.choose("readESPEKey");
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.string("TTSLang").value_or(""), "Esperanto");
    EXPECT_EQ(defaults.string("AVATAR_VOICE1").value_or(""), "Leonor");
    EXPECT_EQ(defaults.string("FIRST_LANGUAGE_TRANS").value_or(""), "eo");
    EXPECT_EQ(defaults.string("TTSSpeed").value_or(""), "25");
    // Esperanto keeps the sites the last language set.
    EXPECT_EQ(defaults.string("URL_DICTIONARY_FIRSTLANGUAGE").value_or(""), "http://dk." + Settings::string("lookup.dictionary_host"));
    EXPECT_EQ(defaults.string("URL_WIKIPEDIA_FIRSTLANGUAGE").value_or(""), lookUps.encyclopediaSiteURL());
    EXPECT_EQ(defaults.string("URL_GOOGLE_FIRSTLANGUAGE").value_or(""), lookUps.searchEngineSiteURL());
    ASSERT_EQ(f.screen.window.notices.size(), 1U);
    EXPECT_EQ(f.screen.window.notices[0].first, "TTS Read Aloud language changed to Esperanto");
    EXPECT_EQ(f.screen.window.notices[0].second, 7.0);
}

// A translation key sets the target and the voice a translated page is read in (a row
// without one keeps it) and translates the current pane; a language the service cannot
// reach is only explained.
TEST(HaloAlone, TranslationKeysSetTheTargetAndTranslateUnlessTheServiceCannotReachIt)
{
    AloneHalo f;
    f.screen.panes.current = 3;
    f.choose("transDEKey");
    EXPECT_EQ(f.screen.translation.language, "de");
    EXPECT_EQ(f.screen.features.speech->TTSLang_TRANS(), "German");
    EXPECT_EQ(f.screen.features.speech->AVATAR_VOICE1_TRANS(), "Katrin");
    f.choose("transJAKey");
    EXPECT_EQ(f.screen.translation.language, "ja");
    EXPECT_EQ(f.screen.features.speech->TTSLang_TRANS(), "German");
    EXPECT_EQ(f.screen.calls, (HaloCallLog { "translation.translateWebsite 3", "translation.translateWebsite 3" }));

    f.screen.calls.clear();
    f.screen.translation.unreachableKeys = { "transKOKey" };
    f.choose("transKOKey");
    f.halo.haloMenuDidPressDisabledOption(Dictionary { { "title", "transKOKey" } });
    EXPECT_EQ(f.screen.translation.language, "ja");
    EXPECT_EQ(f.screen.calls,
        (HaloCallLog { "translation.tellUnreachableTranslation transKOKey", "translation.tellUnreachableTranslation transKOKey" }));
}

TEST(HaloAlone, UnreachableKeysAreTheLanguagesTheServiceLacksOnceItHasSaid)
{
    AloneHalo f;
    EXPECT_TRUE(f.halo.unreachableTranslationKeys().empty()) << "not known yet";
    f.screen.translation.targets = std::set<std::string> { "de", "zh", "en" };
    auto keys = f.halo.unreachableTranslationKeys();
    for (const char* reachable : { "transDEKey", "transCNKey", "transCNTKey", "transENKey" })
        EXPECT_FALSE(keys.count(reachable)) << reachable;
    for (const char* lacking : { "transJAKey", "transFRKey", "transESPEKey" })
        EXPECT_TRUE(keys.count(lacking)) << lacking;
}

// The reading keys of the reader: the language is set, the current pane is cleaned and
// then read, and the closing step is left to the read; outside reader mode the second
// language reads the held words.
TEST(HaloAlone, LanguageReadersCleanThePageThenReadIt)
{
    AloneHalo f;
    f.screen.panes.current = 2;
    f.screen.features.speech->setTTSSpeed("55");
    const std::string label = f.screen.features.speech->currentVoice();
    f.choose("firstLanguageKey");
    EXPECT_EQ(f.screen.features.speech->TTSLang(), "EnglishUs");
    EXPECT_EQ(f.screen.calls, HaloCallLog { "reading.readerWebsite 2 then read" });
    EXPECT_EQ(f.screen.features.speech->currentVoice(), label) << "not refreshed";

    f.screen.calls.clear();
    f.screen.panes.readerOrFeed = true;
    f.choose("secondLanguageKey");
    EXPECT_EQ(f.screen.features.speech->TTSLang(), "EnglishGb");
    EXPECT_EQ(f.screen.calls, HaloCallLog { "reading.readerWebsite 2 then read" });

    f.screen.calls.clear();
    f.screen.panes.readerOrFeed = false;
    f.choose("secondLanguageKey", "A||x.html||Held words");
    EXPECT_TRUE(f.screen.calls.empty());
    EXPECT_EQ(f.halo.selectedWebText(), "") << "the read words are forgotten";
}

TEST(HaloAlone, ClosingStepRefreshesTheVoiceLabelAndForgetsWhereTheHaloCameFrom)
{
    AloneHalo f;
    f.screen.features.speech->setTTSSpeed("85");
    const std::string before = f.screen.features.speech->currentVoice();
    // Closing without a choice reads the held text and refreshes nothing.
    f.halo.setMenuVisible(true);
    f.halo.setSelectedWebTagsString("A||x.html||Held");
    f.halo.haloMenuDidFinished(std::nullopt);
    EXPECT_FALSE(f.halo.isMenuVisible());
    EXPECT_EQ(f.halo.selectedWebTagsString(), "");
    EXPECT_EQ(f.halo.selectedWebText(), "Held");
    EXPECT_EQ(f.screen.features.speech->currentVoice(), before);

    f.choose("findOnPageKey");
    EXPECT_EQ(f.screen.features.speech->currentVoice(), before) << "find leaves the label";
    f.choose("reloadKey");
    EXPECT_NE(f.screen.features.speech->currentVoice(), before);
    EXPECT_FALSE(f.halo.didPressedBrowsertHaloMenu());
}

// Which halo each control opens, with the calls it makes on the way.
TEST(HaloAlone, EachControlOpensItsHaloOrSaysWhyNot)
{
    using Menu = const HaloMenu& (HaloMenuViewController::*)() const;
    struct Case {
        const char* name;
        HaloSender sender;
        std::function<void(AloneHalo&)> prepare;
        Menu menu;
        HaloCallLog heard;
        std::vector<std::string> notices;
    };
    auto offline = [](AloneHalo& f) { f.screen.window.connected = false; };
    const Case cases[] = {
        { "the pane's halo button online", HaloSender::PaneHalo, {}, &HaloMenuViewController::mainExtensionsMenu,
            { "translation.refreshTranslationTargets", "document.endDocumentTyping" }, {} },
        { "offline it says so", HaloSender::PaneHalo, offline, nullptr, { "window.noNetworkAlert", "document.endDocumentTyping" }, {} },
        { "after a touch on the document's toolbar, offline too", HaloSender::PaneHalo,
            [offline](AloneHalo& f) {
                offline(f);
                f.halo.setScribelToolBarTapped(true);
            },
            &HaloMenuViewController::lumorandeScribelMenu, { "document.endDocumentTyping" }, {} },
        { "while the screen starts", HaloSender::PaneHalo, [](AloneHalo& f) { f.screen.window.booting = true; }, nullptr,
            { "document.endDocumentTyping" }, {} },
        { "without a current pane", HaloSender::PaneHalo, [](AloneHalo& f) { f.screen.panes.current = 0; }, nullptr,
            { "document.endDocumentTyping" }, {} },
        { "the search button", HaloSender::Search, {}, &HaloMenuViewController::searchBrowserMenu, { "document.endDocumentTyping" }, {} },
        { "the extensions button", HaloSender::Extensions, {}, nullptr, { "panes.showSelectedTab 1", "document.endDocumentTyping" },
            { "Pane 1 is the current pane" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AloneHalo f;
        auto button = std::make_shared<Button>();
        f.screen.controls.senders[button.get()] = c.sender;
        if (c.prepare)
            c.prepare(f);
        f.halo.didPressHaloMenuButton(*button);
        const HaloMenu* shown = f.shownMenu();
        if (c.menu) {
            ASSERT_TRUE(shown);
            EXPECT_TRUE(*shown == ((*f.halo.haloMenuVC()).*c.menu)());
            EXPECT_EQ(f.halo.haloMenuVC()->view()->superview(), f.screen.window.view);
        } else {
            EXPECT_FALSE(shown);
        }
        EXPECT_EQ(f.screen.calls, c.heard);
        std::vector<std::string> notices;
        notices.reserve(f.screen.window.notices.size());
        for (const auto& [text, seconds] : f.screen.window.notices)
            notices.push_back(text);
        EXPECT_EQ(notices, c.notices);
    }
}

// The main halo opens at the tablet's corner with what the current pane allows.
TEST(HaloAlone, TheHaloButtonOpensAtTheTabletCentreWithThePanesStateAndNotTwice)
{
    AloneHalo f;
    auto button = std::make_shared<Button>();
    f.screen.controls.senders[button.get()] = HaloSender::PaneHalo;
    f.screen.panes.menu.canGoBack = true;
    f.screen.panes.menu.isRSSable = true;
    f.halo.didPressHaloMenuButton(*button);
    EXPECT_TRUE(f.halo.isMenuVisible());
    EXPECT_TRUE(f.halo.didPressedBrowsertHaloMenu());
    EXPECT_EQ(f.screen.controls.tap.x, 900);
    EXPECT_EQ(f.screen.controls.tap.y, 20);
    const auto& flags = f.halo.haloMenuVC()->flags();
    EXPECT_TRUE(flags.canGoBack);
    EXPECT_FALSE(flags.canGoForward);
    EXPECT_TRUE(flags.isRSSable);
    EXPECT_FALSE(flags.isTranslatable);

    f.screen.controls.tap = Point { 1, 1 };
    f.screen.calls.clear();
    f.halo.didPressHaloMenuButton(*button);
    EXPECT_EQ(f.screen.controls.tap.x, 1);
    EXPECT_TRUE(f.screen.calls.empty());
}

// "LOOK UP" on a selection: the page's text halo, the document's while it is edited, and
// nothing while the launcher's field has the keyboard or nothing is selected.
TEST(HaloAlone, LookUpOpensTheTextHaloOfThePageOrTheDocument)
{
    using Menu = const HaloMenu& (HaloMenuViewController::*)() const;
    struct Case {
        const char* name;
        const char* selection;
        bool editingDocument;
        bool typingInLauncher;
        Menu menu;
    };
    const Case cases[] = {
        { "the page", "kitten", false, false, &HaloMenuViewController::lumorandeContextTextMenu },
        { "the document", "kitten", true, true, &HaloMenuViewController::scribelContextTextMenu },
        { "the launcher's field", "kitten", false, true, nullptr },
        { "nothing selected", "", false, false, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AloneHalo f;
        f.halo.setSelectedWebText(c.selection);
        f.screen.document.editing = c.editingDocument;
        f.screen.controls.typingInLauncherField = c.typingInLauncher;
        f.halo.didPressLookUpContextMenu();
        const HaloMenu* shown = f.shownMenu();
        if (c.menu) {
            ASSERT_TRUE(shown);
            EXPECT_TRUE(*shown == ((*f.halo.haloMenuVC()).*c.menu)());
        } else {
            EXPECT_FALSE(shown);
        }
    }
}

TEST(HaloAlone, AboutScreenOpensOverTheWindowOnATabletAndCloses)
{
    AloneHalo f;
    f.choose("aboutKey");
    EXPECT_TRUE(f.halo.isAboutLumorandeViewVisible());
    ASSERT_TRUE(f.halo.aboutLumorandeView());
    EXPECT_EQ(f.halo.aboutLumorandeView()->superview(), f.screen.window.view);
    EXPECT_EQ(f.screen.calls, HaloCallLog { "window.showCortain" });
    f.halo.closeAboutScreen();
    EXPECT_FALSE(f.halo.isAboutLumorandeViewVisible());
    EXPECT_FALSE(f.halo.aboutLumorandeView());
}

}
