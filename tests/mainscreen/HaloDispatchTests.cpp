#include "StartUpEnvironment.h"

#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

using namespace platform;
using mainscreentest::StartUpEnvironment;

namespace {

Dictionary haloItem(const std::string& title)
{
    return Dictionary { { "title", title }, { "icon", "" } };
}

std::string lastToast()
{
    auto shown = ToastManager::sharedManager().shownButtons();
    return shown.empty() ? std::string() : shown.back()->notification()->description();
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
        controller = env.buildController();
        env.time.advance(5);
        controller->shell.currentLumorandeViewId = 1;
        controller->shell.bootingLumorande = false;
    }

    void choose(const std::string& title)
    {
        controller->shell.isHaloMenuVisible = true;
        controller->halo.didPressedBrowsertHaloMenu = true;
        controller->haloMenuDidFinished(haloItem(title));
        env.time.advance(0.1);
    }

    StartUpEnvironment env;
    std::shared_ptr<LumorandeViewController> controller;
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
        auto parsed = LumorandeViewController::parseWebTags(c.tags);
        EXPECT_EQ(parsed.href, c.href);
        EXPECT_EQ(parsed.text, c.text);
        EXPECT_EQ(parsed.imgSrc, c.imgSrc);
    }
}

TEST_F(HaloDispatchTest, NilChoiceOnlyClearsTheHaloStateAfterReadingTheTags)
{
    controller->halo.selectedWebTagsString = "A||docs%2Fpage.html||Example";
    controller->shell.isHaloMenuVisible = true;
    controller->halo.didPressedBrowsertHaloMenu = true;
    controller->speech.currentVoice = "unchanged";
    controller->haloMenuDidFinished(std::nullopt);

    EXPECT_FALSE(controller->shell.isHaloMenuVisible);
    EXPECT_FALSE(controller->halo.didPressedBrowsertHaloMenu);
    EXPECT_EQ(controller->halo.selectedWebTagsString, "");
    EXPECT_EQ(controller->halo.selectedWebText, "Example");
    EXPECT_EQ(controller->speech.currentVoice, "unchanged");
    EXPECT_FALSE(controller->halo.haloMenuVC->view()->superview());
}

// Each command reaches its operation: observed through what that operation changes.
TEST_F(HaloDispatchTest, FeatureCommandsReachTheirOperations)
{
    struct Case {
        const char* key;
        std::function<void(LumorandeViewController&)> prepare;
        std::function<void(LumorandeViewController&)> check;
    } cases[] = {
        { "voiceVerySlowKey", {}, [](LumorandeViewController& c) {
             EXPECT_EQ(c.speech.TTSSpeed, "5");
             EXPECT_EQ(lastToast(), "Voice speed changed to Very Slow");
             EXPECT_EQ(UserDefaults::standard().string("TTSSpeed").value_or(""), "40");
         } },
        { "voiceVeryFastKey", {}, [](LumorandeViewController& c) { EXPECT_EQ(c.speech.TTSSpeed, "85"); } },
        { "copyLinkKey", [](LumorandeViewController& c) { c.halo.selectedWebTagsString = "A||http%3A%2F%2Fx.test%2Fa||X"; },
            [](LumorandeViewController&) {
                EXPECT_EQ(Pasteboard::general().string().value_or(""), "http://x.test/a");
                EXPECT_EQ(lastToast(), "Link copied to Pasteboard. You can paste it in other Apps");
            } },
        { "copyScribelKey", [](LumorandeViewController& c) { c.editor.scribelContentTextView->setText("my document"); },
            [](LumorandeViewController&) { EXPECT_EQ(Pasteboard::general().string().value_or(""), "my document"); } },
        { "favoritesKey", [](LumorandeViewController& c) { c.shell.isLauncherVisible = false; },
            [](LumorandeViewController& c) { EXPECT_TRUE(c.shell.isLauncherVisible); } },
        { "htmlPreviewKey", [](LumorandeViewController& c) { c.speech.TTSLang = "German"; },
            [](LumorandeViewController& c) {
                EXPECT_EQ(c.halo.TTSLang_TRANS, "German");
                EXPECT_EQ(c.halo.AVATAR_VOICE1_TRANS, lumorandeGlobals().voiceName);
            } },
        { "firstLanguageKey", {}, [](LumorandeViewController& c) {
             EXPECT_EQ(c.speech.TTSLang, "EnglishUs");
             // The reader started for the current pane takes the halo flag.
             EXPECT_FALSE(c.halo.didPressedBrowsertHaloMenu);
         } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        ToastManager::resetSharedManager();
        Pasteboard::general().setItems({});
        if (c.prepare)
            c.prepare(*controller);
        choose(c.key);
        c.check(*controller);
    }
}

TEST_F(HaloDispatchTest, ClosingStepClearsFlagsAndRefreshesTheVoiceLabelExceptForFind)
{
    controller->speech.TTSSpeed = "55";
    choose("noSuchKey");
    EXPECT_FALSE(controller->halo.didPressedBrowsertHaloMenu);
    EXPECT_FALSE(controller->shell.isHaloMenuVisible);
    EXPECT_EQ(controller->speech.currentVoice,
        controller->speech.TTSLang + ":" + lumorandeGlobals().voiceName + ":" + controller->currentTTSSpeed());

    controller->speech.currentVoice = "kept";
    choose("findOnPageKey");
    EXPECT_TRUE(controller->halo.didPressedBrowsertHaloMenu);
    EXPECT_EQ(controller->speech.currentVoice, "kept");
    EXPECT_TRUE(controller->launcher.editing);
}

TEST_F(HaloDispatchTest, EveryCommandKeyIsComparedOnceInTableOrder)
{
    const auto& table = LumorandeViewController::haloCommandTable();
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
    controller->speech.TTSSpeed = "25";
    choose("readDKKey");
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(controller->speech.TTSLang, "Danish");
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
    // The halo flags stay after a read key; the label shows the new voice.
    EXPECT_TRUE(controller->halo.didPressedBrowsertHaloMenu);
    EXPECT_EQ(controller->speech.currentVoice, "Danish:Frida:" + controller->currentTTSSpeed());
}

TEST_F(HaloDispatchTest, KReadKeyChangesTheRunOnlyAndEsperantoKeepsTheSites)
{
    choose("kreadDKKey");
    EXPECT_EQ(controller->speech.TTSLang, "Danish");
    EXPECT_NE(UserDefaults::standard().string("TTSLang").value_or(""), "Danish");
    EXPECT_FALSE(controller->halo.didPressedBrowsertHaloMenu);

    auto sitesBefore = lumorandeGlobals().dictionarySiteURL + lumorandeGlobals().searchEngineSiteURL;
    choose("readESPEKey");
    EXPECT_EQ(lumorandeGlobals().dictionarySiteURL + lumorandeGlobals().searchEngineSiteURL, sitesBefore);
    EXPECT_EQ(UserDefaults::standard().string("URL_DICTIONARY_FIRSTLANGUAGE").value_or(""), lumorandeGlobals().dictionarySiteURL);
    EXPECT_EQ(lumorandeGlobals().voiceName, "Leonor");
}

TEST_F(HaloDispatchTest, TranslateKeysSetTheTargetAndKeepTheVoiceWhereTheRowGivesNone)
{
    choose("transDEKey");
    EXPECT_EQ(lumorandeGlobals().firstTranslationLanguage, "de");
    EXPECT_EQ(controller->halo.TTSLang_TRANS, "German");
    EXPECT_EQ(controller->halo.AVATAR_VOICE1_TRANS, "Katrin");
    choose("transJAKey");
    EXPECT_EQ(lumorandeGlobals().firstTranslationLanguage, "ja");
    EXPECT_EQ(controller->halo.TTSLang_TRANS, "German");
    EXPECT_FALSE(controller->halo.didPressedBrowsertHaloMenu);
}

// ---- Triggers ----

TEST_F(HaloDispatchTest, HaloButtonOpensTheMainHaloOnlineAndNothingWhileOneIsUp)
{
    controller->shell.isDeviceConnected = true;
    controller->shell.isOrientationLandscape = true;
    auto& button = controller->browser.haloBrowserMenu;
    if (!button)
        button = std::make_shared<Button>();
    controller->didPressHaloMenuButton(*button);
    EXPECT_TRUE(controller->shell.isHaloMenuVisible);
    EXPECT_TRUE(controller->halo.didPressedBrowsertHaloMenu);
    EXPECT_EQ(controller->browser.locationTap.x, 900);
    EXPECT_EQ(controller->browser.locationTap.y, 20);
    EXPECT_TRUE(controller->halo.haloMenuVC->view()->superview());

    // A second press while the halo is up changes nothing.
    controller->halo.didPressedBrowsertHaloMenu = false;
    controller->didPressHaloMenuButton(*button);
    EXPECT_FALSE(controller->halo.didPressedBrowsertHaloMenu);

    // After the dispatch the button works again.
    controller->haloMenuDidFinished(std::nullopt);
    controller->didPressHaloMenuButton(*button);
    EXPECT_TRUE(controller->shell.isHaloMenuVisible);
}

TEST_F(HaloDispatchTest, OfflineTheMainHaloStaysClosedButTheDocumentHaloOpens)
{
    controller->shell.isDeviceConnected = false;
    auto& button = controller->browser.haloBrowserMenu;
    if (!button)
        button = std::make_shared<Button>();
    controller->didPressHaloMenuButton(*button);
    env.time.advance(0.1);
    EXPECT_FALSE(controller->shell.isHaloMenuVisible);
    EXPECT_EQ(lastToast(), LumorandeViewController::kNotConnectedText);

    controller->halo.scribelToolBarTapped = true;
    controller->didPressHaloMenuButton(*button);
    EXPECT_TRUE(controller->shell.isHaloMenuVisible);
}

TEST(HaloTriggerCentre, PhoneHaloCentreFollowsTheMainView)
{
    StartUpEnvironment env(DeviceIdiom::Phone);
    auto controller = env.buildController();
    controller->view()->setFrame(Rect { Point { 0, 0 }, Size { 320, 460 } });
    controller->shell.isOrientationLandscape = false;
    auto centre = controller->haloCentre();
    EXPECT_EQ(centre.x, 160);
    EXPECT_EQ(centre.y, 230);
}

}
