/*
 * Exercises the voice-language list that a halo command opens over the main screen. The fixture
 * puts the screen's view in a key window, advances the start-up environment's virtual clock past
 * the popover fade after each open or tap, and resets the shared application at its end. Choosing
 * a row must save the voice, gender, speed and translation language to the defaults, show the
 * voice on the speech bar, dismiss the popover and hide the tap curtain; reopening selects the
 * saved row. A touch outside the list cancels it, and without a window the list never opens.
 */
#include "browser/LookUps.h"
#include "browser/PageTranslator.h"
#include "mainscreen/Popovers.h"
#include "mainscreen/StartUpEnvironment.h"
#include "speech/PVPopoverContentViewController.h"
#include "speech/ReadAloud.h"
#include "support/MainScreenUnderTest.h"
#include "views/PVPopoverController.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSynthesizer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The main screen in a key window, as the application shows it.
struct VoiceListFixture {
    VoiceListFixture()
    {
        // The screen's view must be in a visible key window for the popover to show; the last test
        // shows the curtain staying hidden without one.
        window->makeKeyAndVisible();
        window->addSubview(screen.view());
    }
    ~VoiceListFixture() { Application::shared().reset(); }

    // The halo key that opens the list, as the halo menu sends it.
    void chooseVoiceLanguage()
    {
        screen.pressHaloCommand("setTTSLangKey");
        // Advancing by the fade duration lets the popover finish appearing on the virtual clock.
        env.time.advance(PVPopoverController::kFadeDuration);
    }
    std::shared_ptr<PVPopoverContentViewController> list()
    {
        // Null when no popover is open or its content is not the voice list.
        auto& popover = screen.popovers().popoverController();
        return popover ? std::dynamic_pointer_cast<PVPopoverContentViewController>(popover->contentViewController()) : nullptr;
    }
    // True while the tap curtain is shown, which is while the list is open.
    bool curtainUp() { return !screen.tapCurtain()->isHidden(); }
    // Lays the table out first so the row's rect is valid, then taps the row's centre converted to
    // window coordinates, so the touch goes through the window's hit testing like a real one; row
    // 0 is used because each section holds one voice.
    void tapRow(TableView& table, int section)
    {
        table.layoutIfNeeded();
        Rect row = table.rectForRowAtIndexPath({ section, 0 });
        TouchSynthesizer(window).tap(table.convertPointToView({ row.midX(), row.midY() }, nullptr));
        env.time.advance(PVPopoverController::kFadeDuration);
    }

    mainscreentest::StartUpEnvironment env;
    std::shared_ptr<Window> window { std::make_shared<Window>(Rect(0, 0, 768, 1024)) };
    testsupport::MainScreenUnderTest screen;
};

}

TEST(VoiceList, ChoosingAVoiceSavesItLiftsTheCurtainAndIsSelectedNextTime)
{
    VoiceListFixture f;
    ASSERT_FALSE(f.curtainUp());
    f.chooseVoiceLanguage();
    EXPECT_TRUE(f.curtainUp()) << "the list shows over the curtain";
    auto list = f.list();
    ASSERT_TRUE(list);
    auto popover = f.screen.popovers().popoverController();
    ASSERT_TRUE(popover->isPopoverVisible());
    EXPECT_TRUE(popover->view()->window()) << "the list is in the window";
    auto table = list->tableView();
    table->layoutIfNeeded();
    // Fourteen sections, one voice each; with nothing saved the first section is selected.
    EXPECT_EQ(table->numberOfSections(), 14);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 0 }));
    auto first = table->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textLabel()->text(), "American English-Susan");
    EXPECT_EQ(first->textLabel()->textColor(), Color::rgb(0.8235, 0.9804, 1.0));

    // A touch goes through the window to the row: "German-Katrin".
    f.tapRow(*table, 13);
    EXPECT_FALSE(f.curtainUp());
    EXPECT_FALSE(f.screen.popovers().popoverController());
    EXPECT_FALSE(popover->view()) << "the list has gone from the window";
    EXPECT_EQ(f.screen.readAloud().TTSLang(), "German");
    EXPECT_EQ(f.screen.readAloud().voiceName(), "Katrin");
    EXPECT_EQ(f.screen.readAloud().voiceGender(), "Female");
    // The choice also sets the first translation language and the encyclopedia site to German.
    EXPECT_EQ(f.screen.pageTranslator().firstTranslationLanguage(), "de");
    const std::string encyclopedia = f.screen.lookUps().encyclopediaSiteURL();
    EXPECT_NE(encyclopedia.find("de."), std::string::npos) << encyclopedia;
    EXPECT_EQ(f.screen.readAloud().currentVoice(), "German:Katrin:Normal");
    auto& label = f.screen.readAloud().views().currentVoice;
    ASSERT_TRUE(label) << "the voice is shown on the speech bar";
    EXPECT_EQ(label->text(), "German:Katrin:Normal");
    EXPECT_EQ(label->superview(), f.screen.readAloud().views().speechToolbar);
    EXPECT_FALSE(label->isHidden());
    auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.string("TTSLang"), "German");
    EXPECT_EQ(defaults.string("AVATAR_VOICE1"), "Katrin");
    EXPECT_EQ(defaults.string("FIRST_LANGUAGE_TRANS"), "de");
    EXPECT_EQ(defaults.string("TTSVoiceGender"), "Female");
    // The speed is saved with the choice as well, here 40.
    EXPECT_EQ(defaults.string("TTSSpeed"), "40");

    // A male voice next time: the list opens on the last choice.
    f.chooseVoiceLanguage();
    auto again = f.list();
    ASSERT_TRUE(again);
    // The list reopens on section 13, the choice just saved.
    EXPECT_EQ(again->tableView()->indexPathForSelectedRow(), (IndexPath { 13, 0 }));
    // Section 4 is a British English male voice, which replaces the saved gender.
    f.tapRow(*again->tableView(), 4);
    EXPECT_EQ(f.screen.readAloud().TTSLang(), "EnglishGb");
    EXPECT_EQ(defaults.string("TTSVoiceGender"), "Male");
    EXPECT_FALSE(f.curtainUp());
}

TEST(VoiceList, ATouchOutsideTheListCancelsAndLiftsTheCurtain)
{
    VoiceListFixture f;
    f.chooseVoiceLanguage();
    ASSERT_TRUE(f.list());
    ASSERT_TRUE(f.curtainUp());

    // A point near the bottom of the 768 by 1024 window, away from the list.
    TouchSynthesizer(f.window).tap({ 100, 900 });
    f.env.time.advance(PVPopoverController::kFadeDuration);
    EXPECT_FALSE(f.curtainUp());
    EXPECT_FALSE(f.screen.popovers().popoverController());
    // Nothing was saved either: the language and voice keep their starting values.
    EXPECT_EQ(f.screen.readAloud().TTSLang(), "EnglishUs") << "nothing was chosen";
    EXPECT_EQ(UserDefaults::standard().string("AVATAR_VOICE1"), "Susan");

    // The main screen takes touches again: nothing is left over it.
    auto hit = f.window->hitTest({ 100, 900 }, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_NE(hit, f.screen.tapCurtain());
}

TEST(VoiceList, WithoutAWindowToShowItInTheCurtainStaysDown)
{
    mainscreentest::StartUpEnvironment env;
    testsupport::MainScreenUnderTest screen;
    // With no window the list cannot be shown, so the curtain is never raised and no popover is
    // kept.
    screen.readAloud().showActionSheetVoice();
    EXPECT_TRUE(screen.tapCurtain()->isHidden());
    EXPECT_FALSE(screen.popovers().popoverController());
}
