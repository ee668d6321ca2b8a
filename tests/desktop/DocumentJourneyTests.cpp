// The document window in the real window, driven with the real mouse: its shapes (sticky
// note and back, closed and opened again from the library), choosing a read-aloud voice
// from the document halo, and exporting the document as MP3 with its progress and Stop.

#include "DesktopJourney.h"

#include "speech/SpeechTestSupport.h"

#include "editor/DocumentEditor.h"
#include "library/DbManager.h"
#include "library/LumoItem.h"
#include "mainscreen/HaloMenuButton.h"
#include "mainscreen/HaloMenuViewController.h"
#include "mainscreen/ThumbImageView.h"
#include "speech/PVPopoverContentViewController.h"
#include "views/PVPopoverController.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <algorithm>
#include <cctype>

using namespace platform;
using journey::centreInWindow;
using journey::holds;

namespace {

class DocumentJourney : public journey::DesktopJourney {
protected:
    void SetUp() override
    {
        DeviceInfo::setIdiom(DeviceIdiom::Tablet);
        journey::DesktopJourney::SetUp();
    }

    // The document tool bar's button that sends `action`.
    std::shared_ptr<Button> toolbarButton(const std::string& action)
    {
        for (auto& view : named("scribelToolBar")->subviews()) {
            auto button = std::dynamic_pointer_cast<Button>(view);
            if (!button)
                continue;
            auto actions = button->actionsForControlEvent(ControlEventTouchUpInside);
            if (std::find(actions.begin(), actions.end(), action) != actions.end())
                return button;
        }
        return nullptr;
    }

    // Clicks the halo's item named by its command key or its picture once it has spread.
    void clickHaloItem(const std::string& name)
    {
        std::shared_ptr<HaloMenuButton> found;
        ASSERT_TRUE(waitFor([&] {
            for (const auto& button : haloItems()) {
                const auto& item = button->menuItem();
                if (item && (holds(*item, "title", name) || holds(*item, "icon", name)) && button->alpha() > 0.9)
                    found = button;
            }
            return found != nullptr;
        })) << "the halo shows "
            << name;
        clickOn(*found);
    }

    // The document halo: a touch on the document's tool bar, then the halo button.
    void openDocumentHalo()
    {
        const Rect title = documentTitleField()->frame();
        const Point beforeTitle = named("scribelToolBar")->convertPointToView({ title.minX() - 2, title.midY() }, nullptr);
        clickAt(beforeTitle);
        ASSERT_TRUE(waitFor([&] { return touchedDocumentToolbar(); })) << "the touch lay on the document tool bar";
        clickOn(*named("haloBrowserMenu"));
        ASSERT_TRUE(waitFor([&] { return isHaloOpen(); }));
    }

    void chooseFromOptions(const std::string& title)
    {
        auto options = toolbarButton("scribelToolbarOptions");
        ASSERT_TRUE(options);
        clickOn(*options);
        ASSERT_TRUE(waitFor([] { return !ActionSheet::visibleSheets().empty(); })) << "the options sheet opens";
        auto sheet = ActionSheet::visibleSheets().back();
        for (int i = 0; i < static_cast<int>(sheet->numberOfButtons()); ++i) {
            if (sheet->buttonTitleAtIndex(i) == title) {
                sheet->tapButton(i);
                ASSERT_TRUE(waitFor([] { return ActionSheet::visibleSheets().empty(); })) << "the sheet goes";
                return;
            }
        }
        FAIL() << "no " << title << " on the sheet";
    }
};

}

// The options sheet makes the window a note over the panes and the full pane again; the
// close button puts it away, and the document's icon in the library brings it back.
TEST_F(DocumentJourney, TheDocumentBecomesANoteAndBackClosesAndReturnsFromTheLibrary)
{
    auto& window = *named("scribelsView");
    const Rect full = window.frame();
    const std::string text = documentText();
    ASSERT_FALSE(text.empty());

    chooseFromOptions("Toggle Full Screen");
    ASSERT_TRUE(waitFor([&] { return window.frame().size == Size(425, 270); })) << "a sticky note";
    EXPECT_FALSE(named("stickyNoteBkg")->isHidden());
    expectSoundLayout("the sticky note");
    EXPECT_TRUE(waitFor([&] { return shareNotOf(window.convertRectToView(Rect(30, 80, 20, 150), nullptr), 0xFFFFFFFF) > 0.9; }))
        << "the note's paper is drawn";

    chooseFromOptions("Toggle Full Screen");
    ASSERT_TRUE(waitFor([&] { return window.frame() == full; })) << "the full pane again";
    EXPECT_TRUE(named("stickyNoteBkg")->isHidden());
    // The window grows on the screen after its frame is full: its button takes a click once
    // it has come to rest.
    ASSERT_TRUE(waitFor([] { return journey::AnimationClock::settled(); })) << "the full pane comes to rest";

    clickOn(*named("closeScribelButton"));
    ASSERT_TRUE(waitFor([&] { return window.isHidden(); })) << "the close button puts the window away";

    // The main halo of the pane, its documents, the saved documents, the document's icon.
    clickOn(*pane(1).haloButton());
    ASSERT_TRUE(waitFor([&] { return isHaloOpen(); }));
    clickHaloItem("halo_document");
    clickHaloItem("savedScribelsKey");
    std::shared_ptr<View> icon;
    ASSERT_TRUE(waitFor([&] {
        auto row = named("scribelsScrollView");
        if (!isLauncherShown() || !row || row->isHidden())
            return false;
        for (auto& view : row->subviews()) {
            if (std::dynamic_pointer_cast<ThumbImageView>(view) && view->tag() == window.tag())
                icon = view;
        }
        return icon != nullptr;
    })) << "the saved documents show the open document's icon";
    // The launcher slides in: a press before it rests would land beside the icon.
    ASSERT_TRUE(waitFor([] { return journey::AnimationClock::settled(); }));
    clickOn(*icon);
    ASSERT_TRUE(waitFor([&] { return !window.isHidden() && window.frame().size == Size(425, 270); })) << "back as a note";
    expectSoundLayout("the note back from the library");
    EXPECT_EQ(documentText(), text);
    // The note takes the typing, its text staying on its paper.
    journey::type("Noted ");
    EXPECT_TRUE(waitFor([&] { return documentText() == "Noted " + text; })) << "typing goes into the note";
    expectSoundLayout("typing into the note back from the library");
}

// The document halo's voices command lists the voices; clicking one keeps it for reading
// and lifts the curtain.
TEST_F(DocumentJourney, AVoiceChosenFromTheListIsKept)
{
    openDocumentHalo();
    clickHaloItem("halo_speak");
    clickHaloItem("setTTSLangKey");
    std::shared_ptr<PVPopoverContentViewController> list;
    ASSERT_TRUE(waitFor([&] {
        auto popover = shownPopover();
        list = popover && popover->isPopoverVisible()
            ? std::dynamic_pointer_cast<PVPopoverContentViewController>(popover->contentViewController())
            : nullptr;
        return list != nullptr;
    })) << "the voice list opens";
    // The list takes clicks once the window shows it where its fade ended.
    ASSERT_TRUE(waitFor([] { return journey::AnimationClock::settled(); }));
    const IndexPath kate { 5, 0 };
    auto cell = list->tableView()->cellForRowAtIndexPath(kate);
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->textLabel()->text(), "British English-Kate");
    clickOn(*cell);

    ASSERT_TRUE(waitFor([&] { return UserDefaults::standard().string("AVATAR_VOICE1") == "Kate"; })) << "the voice is kept";
    EXPECT_EQ(UserDefaults::standard().string("TTSLang"), "EnglishGb");
    EXPECT_EQ(UserDefaults::standard().string("TTSVoiceGender"), "Female");
    EXPECT_TRUE(waitFor([&] { return !shownPopover(); })) << "the list goes";
    EXPECT_TRUE(waitFor([&] { return !named("frontalCortain") || named("frontalCortain")->isHidden(); })) << "the curtain is lifted";
}

// Exporting: the export bar with its progress stands in for the browser buttons; the local
// speech service's sound becomes the titled file. A second export, stopped while its sound
// downloads, leaves that file as it was and no partial file anywhere.
TEST_F(DocumentJourney, TheDocumentIsExportedAsMP3AndAStoppedExportLeavesNoPartialFile)
{
    documentTitleField()->setText("Spoken notes");
    documentTextView()->setText("A short document read into a sound file.");
    const std::string file = Folders::documents() + "/Spoken notes.mp3";
    auto& bar = *named("downloadingToolbar");
    auto& progress = *named<ProgressView>("downloadingProgressIndicator");
    auto exportFromHalo = [&] {
        openDocumentHalo();
        clickHaloItem("halo_speak");
        clickHaloItem("exportMP3Key");
    };

    exportFromHalo();
    ASSERT_TRUE(waitFor([&] { return !bar.isHidden(); })) << "the export bar shows";
    EXPECT_TRUE(named("browsersMainToolbar")->isHidden());
    ASSERT_TRUE(waitFor([&] { return FileManager::fileExists(file) && bar.isHidden(); }, 60)) << "the local service's sound is saved";
    EXPECT_FALSE(named("browsersMainToolbar")->isHidden());
    auto exported = FileManager::readData(file);
    ASSERT_TRUE(exported.ok());
    ASSERT_GT(exported.value().size(), 1000u);

    // The second export's sound comes slowly from a platform that stops half-way.
    speechtest::PlatformPeer peer;
    peers::Answer slow = peers::Answer::text(std::string(200000, '\x55'), "audio/mpeg");
    slow.cut = peers::Answer::Cut::Stall;
    slow.cutAfter = 20000;
    peer.server.route("/sounds/one.mp3", slow);
    auto temporaryFiles = [] { return FileManager::contentsOfDirectory(Folders::temporary()).value(); };
    const auto temporaryBefore = temporaryFiles();
    documentTextView()->setText("A second text, stopped while it downloads.");
    exportFromHalo();
    auto& stop = *named("stopDownloadingMP3");
    ASSERT_TRUE(waitFor([&] { return !stop.isHidden() && progress.progress() > 0.0f && temporaryFiles().size() > temporaryBefore.size(); }))
        << "the download runs and its progress shows";
    clickOn(stop);
    ASSERT_TRUE(waitFor([&] { return !isExportingSound() && bar.isHidden(); })) << "Stop ends it";
    peer.server.releaseStalls();
    EXPECT_FALSE(named("browsersMainToolbar")->isHidden());
    EXPECT_TRUE(waitFor([&] { return temporaryFiles() == temporaryBefore; })) << "no partial download is left";
    auto after = FileManager::readData(file);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value(), exported.value()) << "the earlier export is untouched";
}

// A click on the document's title counts as a touch on the document's bar: the halo button
// then opens the document's halo, as after a click beside the title. The launcher's own
// documents button shows the documents row with the open document's icon.
TEST_F(DocumentJourney, TheTitleLeadsToTheDocumentHaloAndTheLauncherToTheDocuments)
{
    clickOn(*documentTitleField());
    ASSERT_TRUE(waitFor([&] { return touchedDocumentToolbar(); })) << "the click on the title counts for the document's bar";
    clickOn(*named("haloBrowserMenu"));
    ASSERT_TRUE(waitFor([&] { return isHaloOpen(); })) << "the halo opens";
    EXPECT_TRUE(waitFor([&] {
        for (const auto& button : haloItems()) {
            if (button->menuItem() && holds(*button->menuItem(), "title", "htmlPreviewKey"))
                return true;
        }
        return false;
    })) << "it is the document's halo";
    expectSoundLayout("the document halo from the title");
    auto back = haloBackButton();
    ASSERT_TRUE(back && waitFor([&] { return back->alpha() > 0.9 && journey::AnimationClock::settled(); }));
    clickOn(*back);
    ASSERT_TRUE(waitFor([&] { return !isHaloOpen(); })) << "the middle button closes the halo";

    auto& window = *named("scribelsView");
    clickOn(*named("browserShowLauncher"));
    ASSERT_TRUE(waitFor([&] { return isLauncherShown() && journey::AnimationClock::settled(); })) << "the launcher comes up";
    press("showSavedDocuments", named("launcherToolbar"));
    std::shared_ptr<View> icon;
    ASSERT_TRUE(waitFor([&] {
        auto row = named("scribelsScrollView");
        if (!row || row->isHidden())
            return false;
        for (auto& view : row->subviews()) {
            if (std::dynamic_pointer_cast<ThumbImageView>(view) && view->tag() == window.tag())
                icon = view;
        }
        return icon != nullptr;
    })) << "the documents row shows the open document";
    expectSoundLayout("the launcher's documents");
}

// A word typed into the title in the window and ended with Return is the open document's
// title in the library at once, without waiting for the typing's pause.
TEST_F(DocumentJourney, ATitleEndedWithReturnIsInTheLibraryAtOnce)
{
    auto title = documentTitleField();
    clickOn(*title);
    ASSERT_TRUE(waitFor([&] { return title->isFirstResponder(); })) << "the title takes the keys";
    journey::type("Chart");
    guitest::pressKey("Return");
    ASSERT_TRUE(waitFor([&] { return !title->isFirstResponder(); })) << "Return ends the title's editing";
    ASSERT_NE(title->text().find("Chart"), std::string::npos);
    const long open = named("scribelsView")->tag();
    EXPECT_EQ(library().getLumoRecordAt_tableName(static_cast<int>(open), "scribels_table").title.value_or(""), title->text());
}

// The counters keep each name beside its number wherever their label wraps; deleting the
// open document from the library leaves the emptied editor counting nothing.
TEST_F(DocumentJourney, TheCountersWrapBetweenCountsAndFollowTheDeletedDocument)
{
    auto counter = named<Label>("scribelCharsWordsCounter");
    ASSERT_TRUE(counter);
    ASSERT_TRUE(waitFor([&] { return counter->text().find("chars:") == 0; }));
    TextLayoutOptions options;
    options.width = counter->bounds().width();
    options.numberOfLines = counter->numberOfLines();
    const std::string counts = counter->text();
    for (const auto& line : layoutText(counts, counter->font(), options).lines) {
        std::string text = counts.substr(line.start, line.length);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        EXPECT_FALSE(!text.empty() && text.back() == ':') << "a line ends in a name without its number: " << text;
    }

    // A second document, typed into, is the one deleted; the help document stays.
    guitest::pressKeys({ "Control_L", "n" });
    ASSERT_TRUE(waitFor([&] { return documentText().empty() && documentTitleField()->isFirstResponder(); })) << "a new document";
    auto text = documentTextView();
    clickOn(*text);
    ASSERT_TRUE(waitFor([&] { return text->isFirstResponder(); }));
    journey::type("Notes to delete");
    ASSERT_TRUE(waitFor([&] { return counter->text().find("chars:\u00A015 words:\u00A03") == 0; })) << counter->text();

    auto& window = *named("scribelsView");
    // Away from the screen's corner, as on a desktop: the system keeps a popover on the
    // screen, which at its corner would hide one reaching past the window's left edge.
    guitest::moveWindow(*shown, 160, 90);
    toggleLauncher();
    ASSERT_TRUE(waitFor([&] { return isLauncherShown(); }));
    press("showSavedDocuments", named("launcherToolbar"));
    std::shared_ptr<ThumbImageView> icon;
    ASSERT_TRUE(waitFor([&] {
        auto row = named("scribelsScrollView");
        for (auto& view : row ? row->subviews() : std::vector<std::shared_ptr<View>> {}) {
            if (auto thumb = std::dynamic_pointer_cast<ThumbImageView>(view); thumb && view->tag() == window.tag())
                icon = thumb;
        }
        return icon != nullptr && !row->isHidden();
    }));
    // The launcher slides in: a press before it rests would land beside the icon.
    ASSERT_TRUE(waitFor([] { return journey::AnimationClock::settled(); }));
    // A held press starts editing the icons, which offers their delete buttons.
    guitest::moveMouse(*shown, centreInWindow(*icon));
    guitest::mouseButton(true);
    const bool editing = waitFor([&] { return isEditingLauncherIcons(); }, 10);
    guitest::mouseButton(false);
    ASSERT_TRUE(editing) << "the held press starts editing the icons";
    std::shared_ptr<Button> remove;
    ASSERT_TRUE(waitFor([&] {
        for (auto& view : icon->subviews()) {
            auto button = std::dynamic_pointer_cast<Button>(view);
            if (button && !button->isHidden() && button->alpha() > 0.9)
                remove = button;
        }
        return remove != nullptr;
    })) << "the icon shows its delete button";
    // The first document's confirmation, by the window's left edge, opens inside it too.
    std::shared_ptr<Button> first;
    for (auto& view : named("scribelsScrollView")->subviews()) {
        if (!std::dynamic_pointer_cast<ThumbImageView>(view) || view->isHidden())
            continue;
        for (auto& part : view->subviews()) {
            auto button = std::dynamic_pointer_cast<Button>(part);
            if (button && !button->isHidden() && (!first || centreInWindow(*button).x < centreInWindow(*first).x))
                first = button;
        }
    }
    ASSERT_TRUE(first) << "the first document shows its delete button";
    clickOn(*first);
    ASSERT_TRUE(waitFor([] { return !ActionSheet::visibleSheets().empty(); })) << "the first document's delete is to be confirmed";
    expectSoundLayout("the first document's delete confirmation");
    auto kept = ActionSheet::visibleSheets().back();
    kept->tapButton(kept->cancelButtonIndex());
    // A tap from here is no turn of the window's: it follows the model when told to.
    ASSERT_TRUE(waitFor([&] {
        shown->update();
        return ActionSheet::visibleSheets().empty() && shown->shownPanels().empty();
    })) << "Cancel keeps it";

    clickOn(*remove);
    ASSERT_TRUE(waitFor([] { return !ActionSheet::visibleSheets().empty(); })) << "the delete is to be confirmed";
    expectSoundLayout("the delete confirmation");
    auto sheet = ActionSheet::visibleSheets().back();
    sheet->tapButton(sheet->destructiveButtonIndex());
    ASSERT_TRUE(waitFor([&] { return documentText().empty() && window.tag() == DocumentEditor::kNoOpenDocumentTag; }))
        << "the open document went: its tag " << window.tag() << ", " << documentText().size() << " characters left";
    EXPECT_TRUE(waitFor([&] { return counter->text().find("chars:\u00A00 words:\u00A00 lines:\u00A00") == 0; }))
        << "the counters still read " << counter->text();
    expectSoundLayout("the open document deleted");
}

// While the document has the keyboard, its key buttons lie across the document's window,
// where a click reaches them, and not over a pane's page.
TEST_F(DocumentJourney, TheKeyButtonsStayWithTheDocument)
{
    auto text = documentTextView();
    clickOn(*text);
    ASSERT_TRUE(waitFor([&] { return text->isFirstResponder(); }));
    auto keys = named("scribelKeyboardToolBar");
    ASSERT_TRUE(keys);
    ASSERT_TRUE(waitFor([&] {
        return keys->convertRectToView(keys->bounds(), nullptr).maxY() < window->bounds().height() && journey::AnimationClock::settled();
    })) << "the key buttons rise";
    auto document = named("scribelsView");
    const Rect bar = keys->convertRectToView(keys->bounds(), nullptr);
    EXPECT_EQ(document->convertRectToView(document->bounds(), nullptr).intersection(bar), bar) << "inside the document's window";
    for (int n = 1; n <= 3; ++n) {
        auto page = pane(n).webView();
        if (!page || page->isHidden() || !page->window())
            continue;
        EXPECT_TRUE(page->convertRectToView(page->bounds(), nullptr).intersection(bar).isEmpty()) << "over pane " << n << "'s page";
    }
    auto hash = keys->subviews().front();
    EXPECT_EQ(window->hitTest(centreInWindow(*hash), nullptr), hash) << "a click reaches the first key";
    expectSoundLayout("the key buttons up");
}
