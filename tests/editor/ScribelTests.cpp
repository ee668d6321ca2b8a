/*
 * Exercises how a document is saved: the two-second wait after typing, loose text becoming a new
 * record, a deleted record being recovered, the states in which a save does nothing, title rules
 * for the text copy, and starting a new document. Each test reads results both from the
 * scribels_table record at the open tag and from the .txt copy that documentFile locates in the
 * documents folder.
 */
#include "EditorFixture.h"

#include "mainscreen/Launcher.h"
#include "mainscreen/SessionLifeCycle.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/ui/UndoManager.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;
using editortest::Editor;

namespace {

std::string documentFile(const std::string& name)
{
    return Folders::documents() + "/" + name;
}

}

TEST(Scribel, SavesTwoSecondsAfterTheLastKeystroke)
{
    Editor editor;
    editor.closeDocument();
    // On a closed editor, beginning to edit opens a new document, so a real tag exists before
    // typing.
    editor.document().textViewShouldBeginEditing();
    long open = editor.tag();
    ASSERT_NE(open, DocumentEditor::kNoOpenDocumentTag);
    editor.document().titleField()->setText("Notes");

    editor.type("Hello");
    // Alpha 0.5 on the counter marks unsaved text; it is back at 1.0 after the save.
    EXPECT_DOUBLE_EQ(editor.document().counterLabel()->alpha(), 0.5);
    editor.env.time.advance(1.5);
    // This keystroke at 1.5 s restarts the two-second wait, so nothing is stored at 3.0 s. The
    // next 0.6 s reaches 2.1 s after the last key, and the save lands.
    editor.type(" you");
    editor.env.time.advance(1.5);
    EXPECT_EQ(editor.record(open).scribelContent.value_or(""), "") << "a keystroke postpones the save";
    EXPECT_FALSE(FileManager::fileExists(documentFile("Notes.txt")));

    editor.env.time.advance(0.6);
    EXPECT_EQ(editor.record(open).scribelContent, "Hello you");
    EXPECT_EQ(editor.record(open).title, "Notes");
    EXPECT_DOUBLE_EQ(editor.document().counterLabel()->alpha(), 1.0);
    // "Hello you" has 9 characters and 2 words, and 0 lines because one line is shorter than a
    // line height. Non-breaking spaces tie each label to its number.
    EXPECT_EQ(editor.document().counterLabel()->text(), "chars:\u00A09 words:\u00A02 lines:\u00A00");

    auto copy = FileManager::readText(documentFile("Notes.txt"));
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(copy.value(), "Hello you");
}

TEST(Scribel, TextTypedWithNoDocumentOpenBecomesADocument)
{
    struct Case {
        const char* name;
        std::string title;
        std::string storedTitle;
        // How the document comes about: the delayed save after typing, or editing starting.
        bool byEditing;
    };
    const Case cases[] = {
        { "delayed save, no title", "", "New Document Title", false },
        { "delayed save, a typed title", "Shopping", "Shopping", false },
        { "editing starts", "", "New Document Title", true },
    };
    Editor editor;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The cases share one editor, and closeDocument resets it so each case types into a view
        // with no open document.
        editor.closeDocument();
        editor.document().titleField()->setText(test.title);
        editor.type("typed before any document");
        if (test.byEditing)
            editor.document().textViewShouldBeginEditing();
        else
            editor.env.time.advance(2.1);
        ASSERT_NE(editor.tag(), DocumentEditor::kNoOpenDocumentTag);
        EXPECT_EQ(editor.text().text(), "typed before any document");
        editor.document().saveScribel();
        LumoItem record = editor.record(editor.tag());
        EXPECT_EQ(record.kType, "scribel");
        EXPECT_EQ(record.title, test.storedTitle);
        EXPECT_EQ(record.scribelContent, "typed before any document");
    }
}

TEST(Scribel, SavingADocumentWhoseRecordIsGoneKeepsTheTextAndSaysSo)
{
    Editor editor;
    editor.document().createNewScribel();
    long open = editor.tag();
    editor.document().titleField()->setText("Orphan");
    LumoItem record = editor.record(open);
    // The record behind the open tag is removed. The next delayed save adds a record, one more in
    // the table, keeping the title and text, writing the .txt copy and showing a toast.
    ASSERT_TRUE(editor.screen.library().deleteLumoRecord_tableName(record, "scribels_table"));
    int count = editor.screen.library().getLumoRecordsCount("scribels_table");

    editor.type("still here");
    editor.env.time.advance(2.1);
    EXPECT_EQ(editor.screen.library().getLumoRecordsCount("scribels_table"), count + 1);
    LumoItem kept = editor.record(editor.tag());
    EXPECT_EQ(kept.title, "Orphan");
    EXPECT_EQ(kept.scribelContent, "still here");
    auto copy = FileManager::readText(documentFile("Orphan.txt"));
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(copy.value(), "still here");
    auto told = editor.toastTexts();
    EXPECT_NE(std::find(told.begin(), told.end(), "Your document was no longer in the library. It has been saved as a new document."),
        told.end());
}

TEST(Scribel, SaveDuringStartUpOrUnderTheLauncherChangesNothing)
{
    Editor editor;
    editor.screen.launcher().showLauncher();
    // Neither with the launcher up nor while booting does a save open a document or add a record.
    editor.closeDocument();
    int before = editor.screen.library().getLumoRecordsCount("scribels_table");
    editor.document().saveScribel();
    editor.screen.launcher().hideLauncher(false);
    editor.screen.sessionLifeCycle().setBootingLumorande(true);
    editor.document().saveScribel();
    EXPECT_EQ(editor.tag(), DocumentEditor::kNoOpenDocumentTag);
    EXPECT_EQ(editor.screen.library().getLumoRecordsCount("scribels_table"), before);
}

TEST(Scribel, TitlesThatAreNoFileNameWriteNoCopyButKeepTheRecord)
{
    Editor editor;
    editor.document().createNewScribel();
    long open = editor.tag();
    // Each title is stored on the record as typed, but a parent-folder step or a slash writes no
    // copy outside or below the documents folder.
    for (std::string title : { "../escape", "a/b", "" }) {
        SCOPED_TRACE(title);
        editor.document().titleField()->setText(title);
        editor.text().setText("secret plan");
        editor.document().saveScribel();
        EXPECT_EQ(editor.record(open).title, title);
        EXPECT_EQ(editor.record(open).scribelContent, "secret plan");
    }
    EXPECT_FALSE(FileManager::fileExists(Folders::documents() + "/../escape.txt"));
    EXPECT_FALSE(FileManager::fileExists(documentFile("a/b.txt")));

    // Renaming leaves the old copy in place and writes one under the new title.
    editor.document().titleField()->setText("First");
    editor.document().saveScribel();
    editor.document().titleField()->setText("Second");
    editor.document().saveScribel();
    EXPECT_TRUE(FileManager::fileExists(documentFile("First.txt")));
    EXPECT_TRUE(FileManager::fileExists(documentFile("Second.txt")));
}

TEST(Scribel, NewDocumentSavesTheOpenOneAndBecomesTheOpenOne)
{
    Editor editor;
    editor.document().createNewScribel();
    long first = editor.tag();
    editor.text().setText("first text");
    // A second createNewScribel first saves the open text. It then opens tag first + 1 with empty
    // text, the default title and focus in the title field.
    editor.document().createNewScribel();
    EXPECT_EQ(editor.record(first).scribelContent, "first text");
    EXPECT_EQ(editor.tag(), first + 1);
    EXPECT_EQ(editor.text().text(), "");
    EXPECT_EQ(editor.document().titleField()->text(), "New Document Title");
    EXPECT_TRUE(editor.document().titleField()->isFirstResponder());
}
