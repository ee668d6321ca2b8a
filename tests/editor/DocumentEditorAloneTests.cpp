// The document editor built alone, against a fake of the screen around it, over a real
// library file: typing saves the open document (or makes one) once the typing pauses, with
// its text copy; a new document saves the open one first and takes its place; text the
// library refuses stays in the editor, is not replaced by a new document and goes in once
// there is room; a save that cannot go where it should says so and loses nothing.

#include "support/FakeDocumentEditorRoles.h"
#include "support/TestSupport.h"

#include "editor/DocumentEditor.h"

#include "library/DbManager.h"
#include "library/LumoItem.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/ActionRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using testsupport::FakeDocumentEditorRoles;

namespace {

constexpr const char* kDocuments = "scribels_table";

std::string aloneEditorLibraryName()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return ".editor-alone-" + std::string(info->name()) + "-" + makeUUIDString() + ".sqlite";
}

std::string documentsFile(const std::string& name)
{
    return path::appendingPathComponent(Folders::documents(), name);
}

struct AloneEditor {
    AloneEditor()
    {
        auto& views = editor.outletsForBinding();
        views.scribelsView = std::make_shared<View>(Rect(0, 44, 768, 900));
        views.scribelContentTextView = std::make_shared<TextView>(Rect(0, 80, 768, 800));
        views.scribelTitle = std::make_shared<TextField>(Rect(10, 44, 500, 30));
        views.scribelCharsWordsCounter = std::make_shared<Label>(Rect(520, 44, 240, 30));
        views.scribelsView->addSubview(views.scribelContentTextView);
        views.scribelsView->addSubview(views.scribelTitle);
        views.scribelsView->addSubview(views.scribelCharsWordsCounter);
        fake.screen->addSubview(views.scribelsView);
        editor.setOpenDocumentIndex(DocumentEditor::kNoOpenDocumentTag);
        editor.connectEditor();
        fake.attach(editor);
    }

    TextView& text() { return *editor.textView(); }
    // Types as the keyboard does: the text view tells its delegate, the editor.
    void type(const std::string& characters) { text().insertText(characters); }

    // Stores a document and opens it in the editor, as the launcher's tap does.
    long open(const std::string& title, const std::string& content)
    {
        LumoItem record;
        record.title = title;
        record.kType = std::string(kTypeScribel);
        record.kUUID = makeUUIDString();
        record.isEditable = true;
        record.scribelContent = content;
        record.orderIndex = fake.library.getLumoRecordsCount(kDocuments);
        EXPECT_TRUE(fake.library.saveRecordLumorandeDB_parent_tableName(record, nullptr, kDocuments));
        editor.showDocument(content, title);
        editor.setOpenDocumentIndex(record.orderIndex);
        return record.orderIndex;
    }
    LumoItem record(long orderIndex) { return fake.library.getLumoRecordAt_tableName(static_cast<int>(orderIndex), kDocuments); }
    // Each document's title and text, in order.
    std::vector<std::string> stored()
    {
        std::vector<std::string> result;
        for (auto& document : fake.library.getLumoRecords_filter(kDocuments, ""))
            result.push_back(document.title.value_or("") + ": " + document.scribelContent.value_or(""));
        return result;
    }

    // Runs a statement on the library file through a connection of its own, as a full disk
    // (or another program) would change it.
    void sql(const std::string& statement)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(documentsFile(libraryName).c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    void refuseWrites()
    {
        sql("CREATE TRIGGER refuse_updates BEFORE UPDATE ON scribels_table BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        sql("CREATE TRIGGER refuse_inserts BEFORE INSERT ON scribels_table BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    void acceptWrites()
    {
        sql("DROP TRIGGER refuse_updates");
        sql("DROP TRIGGER refuse_inserts");
    }

    testsupport::VirtualTime time;
    std::string libraryName { aloneEditorLibraryName() };
    FakeDocumentEditorRoles fake { libraryName };
    DocumentEditor editor { fake.roles() };
};

}

TEST(DocumentEditorAlone, TypingSavesOnceItPausesIntoTheOpenDocumentOrANewOne)
{
    struct Case {
        const char* name;
        bool documentOpen;
        const char* title;
        std::vector<std::string> stored;
        const char* copy;
    };
    const Case cases[] = {
        { "an open document", true, "Tides", { "Tides: Low tide at noon" }, "Tides.txt" },
        { "no document open", false, "", { "New Document Title: Low tide at noon" }, "New Document Title.txt" },
        { "no document open, a title typed", false, "Harbour", { "Harbour: Low tide at noon" }, "Harbour.txt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AloneEditor e;
        (void)FileManager::removeItem(documentsFile(c.copy));
        if (c.documentOpen)
            e.open(c.title, "");
        else
            e.editor.titleField()->setText(c.title);

        e.type("Low tide");
        EXPECT_DOUBLE_EQ(e.editor.counterLabel()->alpha(), 0.5);
        e.time.advance(1.5);
        e.type(" at noon");
        e.time.advance(1.5);
        EXPECT_EQ(e.fake.library.getLumoRecordsCount(kDocuments), c.documentOpen ? 1 : 0) << "a keystroke postpones the save";
        EXPECT_FALSE(FileManager::fileExists(documentsFile(c.copy)));

        e.time.advance(0.6);
        EXPECT_EQ(e.stored(), c.stored);
        EXPECT_EQ(e.editor.openDocumentIndex(), 0);
        EXPECT_EQ(e.record(0).url1, "http://pane.test/") << "the panes' part of the record";
        EXPECT_DOUBLE_EQ(e.editor.counterLabel()->alpha(), 1.0);
        EXPECT_EQ(e.editor.counterLabel()->text(), "chars:\u00A016 words:\u00A04 lines:\u00A00");
        auto copy = FileManager::readText(documentsFile(c.copy));
        ASSERT_TRUE(copy.ok());
        EXPECT_EQ(copy.value(), "Low tide at noon");
        EXPECT_TRUE(e.fake.notices.empty());
        EXPECT_FALSE(e.editor.lastEditUnsaved());
    }
}

// The counter is the editor's alone: it tells the whole text's counts, which its observers
// hear, and while the selection menu is up the selection's, for five seconds after the last
// asking or until the menu goes.
TEST(DocumentEditorAlone, TheCounterTellsTheTextOrForAWhileTheSelection)
{
    AloneEditor e;
    std::vector<DocumentCounts> heard;
    auto observation = e.editor.observeCounts([&heard](const auto& change) { heard.push_back(change.newValue); });
    const std::string wholeText = "chars:\u00A013 words:\u00A03 lines:\u00A00";

    e.editor.showDocument("one two three", "Counting");
    EXPECT_EQ(e.editor.title(), "Counting");
    EXPECT_EQ(e.editor.counterLabel()->text(), wholeText);
    EXPECT_EQ(e.editor.counts(), (DocumentCounts { 13, 3, 0 }));

    e.text().setSelectedRange(TextRange { 4, 9 });
    EXPECT_EQ(e.editor.selectionForMenu(), "two three");
    EXPECT_EQ(e.editor.counterLabel()->text(), "selected words: 2 | chars: 9 ");
    e.time.advance(3);
    EXPECT_EQ(e.editor.selectionForMenu(), "two three");
    e.time.advance(DocumentEditor::kSelectionCountsTime - 0.1);
    EXPECT_EQ(e.editor.counterLabel()->text(), "selected words: 2 | chars: 9 ") << "the last asking's wait";
    e.time.advance(0.2);
    EXPECT_EQ(e.editor.counterLabel()->text(), wholeText);

    e.editor.selectionForMenu();
    e.editor.selectionMenuDidHide();
    EXPECT_EQ(e.editor.counterLabel()->text(), wholeText);
    e.text().setSelectedRange(TextRange { 0, 0 });
    EXPECT_EQ(e.editor.selectionForMenu(), "");
    EXPECT_EQ(e.editor.counterLabel()->text(), wholeText);

    e.editor.clearDocument();
    EXPECT_EQ(e.text().text(), "");
    EXPECT_EQ(e.editor.title(), "New Document Title");
    EXPECT_EQ(e.editor.counterLabel()->text(), "chars:\u00A00 words:\u00A00 lines:\u00A00");
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), (DocumentCounts { 13, 3, 0 }));
    EXPECT_EQ(heard.back(), DocumentCounts {});
}

TEST(DocumentEditorAlone, ANewDocumentSavesTheOpenOneAndTakesItsPlace)
{
    AloneEditor e;
    e.open("Draft", "");
    e.type("first thoughts");

    e.editor.createNewScribel();
    EXPECT_EQ(e.stored(), (std::vector<std::string> { "Draft: first thoughts", "New Document Title: " }));
    EXPECT_EQ(e.editor.openDocumentIndex(), 1);
    EXPECT_EQ(e.text().text(), "");
    EXPECT_EQ(e.editor.title(), "New Document Title");
    EXPECT_EQ(e.editor.counterLabel()->text(), "chars:\u00A00 words:\u00A00 lines:\u00A00");

    // Opening the first again and typing saves into it, not into the new one.
    e.text().setText("first thoughts");
    e.editor.titleField()->setText("Draft");
    e.editor.setOpenDocumentIndex(0);
    e.type(", more");
    e.time.advance(DocumentEditor::kCounterDelay + 0.1);
    EXPECT_EQ(e.stored(), (std::vector<std::string> { "Draft: first thoughts, more", "New Document Title: " }));
}

TEST(DocumentEditorAlone, TextTheLibraryRefusesStaysUntilItGoesIn)
{
    AloneEditor e;
    e.open("Draft", "saved words");
    e.refuseWrites();

    e.type(" and an edit the full disk refused");
    e.time.advance(DocumentEditor::kCounterDelay + 0.1);
    EXPECT_TRUE(e.editor.lastEditUnsaved());
    EXPECT_EQ(e.fake.notices, (std::vector<std::string> { "Your document could not be saved in the library." }));

    // Nothing takes its place: not a new document, not another opened over it.
    e.fake.notices.clear();
    EXPECT_TRUE(e.editor.holdsUnsavedText());
    e.editor.createNewScribel();
    EXPECT_EQ(e.text().text(), "saved words and an edit the full disk refused");
    EXPECT_EQ(e.editor.openDocumentIndex(), 0);
    EXPECT_EQ(e.stored(), (std::vector<std::string> { "Draft: saved words" }));
    const std::string stays
        = "Your document could not be saved in the library, so it stays open with your text. It is saved as soon as there is room.";
    EXPECT_EQ(e.fake.notices, (std::vector<std::string> { stays, stays }));

    // A retry while the disk is still full says nothing more.
    e.time.advance(DocumentEditor::kUnsavedRetry);
    EXPECT_EQ(e.fake.notices.size(), 2u);
    EXPECT_TRUE(e.editor.lastEditUnsaved());

    e.acceptWrites();
    e.time.advance(DocumentEditor::kUnsavedRetry);
    EXPECT_EQ(e.stored(), (std::vector<std::string> { "Draft: saved words and an edit the full disk refused" }));
    EXPECT_EQ(e.fake.notices.back(), "Your document is saved in the library now.");
    EXPECT_FALSE(e.editor.lastEditUnsaved());
    EXPECT_FALSE(e.editor.holdsUnsavedText());
}

TEST(DocumentEditorAlone, ASaveThatCannotGoWhereItShouldSaysSoAndLosesNothing)
{
    struct Case {
        const char* name;
        // What happens to the screen or the library before the save.
        void (*before)(AloneEditor&);
        std::vector<std::string> stored;
        std::vector<std::string> notices;
        bool copyWritten;
    };
    const Case cases[] = {
        { "the open document's record is gone", [](AloneEditor& e) { e.sql("DELETE FROM scribels_table"); }, { "Notes: kept words" },
            { "Your document was no longer in the library. It has been saved as a new document." }, true },
        { "a title that is no file name", [](AloneEditor& e) { e.editor.titleField()->setText("../Notes"); }, { "../Notes: kept words" },
            {}, false },
        { "the screen is starting or under the launcher", [](AloneEditor& e) { e.fake.maySave = false; }, { "Notes: " }, {}, false },
        { "no library", [](AloneEditor& e) { e.fake.withLibrary = false; }, { "Notes: " }, {}, false },
        { "the library refuses a new document too",
            [](AloneEditor& e) {
                e.sql("DELETE FROM scribels_table");
                e.refuseWrites();
            },
            {}, { "Your document was no longer in the library. It has been saved as a new document." }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AloneEditor e;
        (void)FileManager::removeItem(documentsFile("Notes.txt"));
        e.open("Notes", "");
        e.text().setText("kept words");
        c.before(e);

        e.editor.saveScribel();
        e.fake.withLibrary = true;
        EXPECT_EQ(e.stored(), c.stored);
        EXPECT_EQ(e.fake.notices, c.notices);
        EXPECT_EQ(e.text().text(), "kept words") << "the editor keeps the text whatever the library did";
        EXPECT_EQ(FileManager::fileExists(documentsFile("Notes.txt")), c.copyWritten);
    }
}

TEST(DocumentEditorAlone, KeysTypeAtTheCaretAndMoveItByCharactersAndWords)
{
    struct Case {
        const char* text;
        TextRange caret;
        // The key's action, by the name the keyboard bar's control gives it.
        const char* key;
        const char* after;
        TextRange caretAfter;
    };
    const Case cases[] = {
        { "title", { 0, 0 }, "scribelHash_key", "#title", { 1, 0 } },
        // A selection is replaced.
        { "a big list", { 2, 3 }, "scribelAsterisco_key", "a * list", { 3, 0 } },
        // Characters count as UTF-16 units: the caret after an emoji is two on.
        { "\xF0\x9F\x8C\x8A wave", { 2, 0 }, "scribelDosPuntos_key", "\xF0\x9F\x8C\x8A: wave", { 3, 0 } },
        { "one two three", { 5, 0 }, "scribelWordForwardCursor", "one two three", { 8, 0 } },
        { "one two three", { 5, 0 }, "scribelWordBackCursor", "one two three", { 3, 0 } },
        { "ab", { 0, 0 }, "scribelCursorBack", "ab", { 0, 0 } },
        { "ab", { 2, 0 }, "scribelCursorForward", "ab", { 2, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        AloneEditor e;
        ActionRegistry actions;
        e.editor.registerActions(actions);
        e.text().setText(c.text);
        e.text().setSelectedRange(c.caret);
        auto key = actions.find(c.key);
        ASSERT_TRUE(key);
        key(InterfaceObject {});
        EXPECT_EQ(e.text().text(), c.after);
        EXPECT_EQ(e.text().selectedRange().location, c.caretAfter.location);
        EXPECT_EQ(e.text().selectedRange().length, c.caretAfter.length);
    }
}

// The editor is the title field's delegate: Return ends the title's editing, trimmed, and
// gives the panes and the main tool bar back their touches; the end of the editing saves
// the document under the new title at once. Either device edits the title; only the
// tablet's keyboard holds the launcher's typing.
TEST(DocumentEditorAlone, TheTitlesEndSavesTheDocumentAndReturnEndsIt)
{
    for (bool pad : { true, false }) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        AloneEditor e;
        e.fake.pad = pad;
        e.open("Draft", "low tide at noon");
        TextField& title = *e.editor.titleField();
        ASSERT_TRUE(title.delegate());
        e.fake.panesRoot->setUserInteractionEnabled(false);
        e.fake.toolBar->setUserInteractionEnabled(false);

        ASSERT_TRUE(title.becomeFirstResponder());
        EXPECT_EQ(e.fake.typing, pad);
        title.setText("  Harbour chart ");
        EXPECT_EQ(e.stored(), (std::vector<std::string> { "Draft: low tide at noon" }));

        EXPECT_TRUE(title.pressReturn());
        EXPECT_FALSE(title.isFirstResponder());
        EXPECT_EQ(title.text(), "Harbour chart");
        EXPECT_EQ(e.stored(), (std::vector<std::string> { "Harbour chart: low tide at noon" })) << "saved without a pause";
        EXPECT_FALSE(e.fake.typing);
        EXPECT_EQ(e.fake.offlinePagesLeft, 1);
        EXPECT_TRUE(e.fake.panesRoot->isUserInteractionEnabled());
        EXPECT_TRUE(e.fake.toolBar->isUserInteractionEnabled());

        // Leaving the title another way saves it too.
        ASSERT_TRUE(title.becomeFirstResponder());
        title.setText("Harbour chart, revised");
        title.resignFirstResponder();
        EXPECT_EQ(e.stored(), (std::vector<std::string> { "Harbour chart, revised: low tide at noon" }));
    }
}

// The full-screen editor sends the panes past the bottom of their area, which takes the
// whole height, and brings each back where it was, a pane dragged to a place of its own too.
TEST(DocumentEditorAlone, TheFullScreenEditorSendsThePanesAwayAndBringsThemBackWhereTheyWere)
{
    AloneEditor e;
    e.fake.panes[1]->setFrame(Rect(0, 410, 768, 250));
    std::array<Rect, 3> before;
    for (std::size_t n = 0; n < before.size(); ++n)
        before.at(n) = e.fake.panes.at(n)->frame();
    const double height = e.fake.screen->bounds().height();

    e.editor.didPressFullEditorScreen();
    e.time.advance(0.5);
    ASSERT_TRUE(e.editor.isFullScreen());
    for (auto& pane : e.fake.panes)
        EXPECT_GE(pane->frame().minY(), height) << "out of sight";
    EXPECT_EQ(e.fake.panesRoot->frame(), Rect(0, 0, 768, height));

    e.editor.didPressMinimizeEditorScreen();
    e.time.advance(0.5);
    EXPECT_FALSE(e.editor.isFullScreen());
    for (std::size_t n = 0; n < before.size(); ++n)
        EXPECT_EQ(e.fake.panes.at(n)->frame(), before.at(n)) << "pane " << n + 1;
    EXPECT_DOUBLE_EQ(e.fake.panesRoot->frame().minY(), 44);
    EXPECT_EQ(e.fake.notices,
        (std::vector<std::string> { "Full screen editor mode activated. Tap again to deactivate it",
            "Full screen editor mode deactivated. Tap again to activate it" }));
}
