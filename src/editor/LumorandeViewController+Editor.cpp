// The document editor's operations that the main screen calls: saving the open document,
// starting a new one, the counters, the editor's layout and leaving full-screen editing.
//
// NOTE: the rest of the editor (Markdown keys, preview, styles, printing, export, mail,
// the sketch) lands with the editor subsystem; a new document gets its library record
// from the library recording when that lands.

#include "mainscreen/LumorandeViewController.h"

#include "library/DbManager.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <cmath>

using namespace platform;

namespace {
constexpr const char* kNewDocumentTitle = "New Document Title";
constexpr const char* kScribelsTable = "scribels_table";
}

void LumorandeViewController::saveScribel()
{
    if (shell.bootingLumorande || shell.isLauncherVisible)
        return;
    if (!editor.scribelsView || !editor.scribelContentTextView || !dbManager)
        return;
    if (editor.scribelsView->tag() == kNoOpenDocumentTag)
        createNewScribelNoUser();
    if (editor.scribelsView->tag() == kNoOpenDocumentTag)
        return;

    LumoItem record = dbManager->getLumoRecordAt_tableName(static_cast<int>(editor.scribelsView->tag()), kScribelsTable);
    if (!record.title)
        return;
    std::string title = editor.scribelTitle ? editor.scribelTitle->text() : *record.title;
    record.scribelContent = editor.scribelContentTextView->text();
    record.title = title;
    record.date = currentDate();
    std::optional<std::string>* urls[] = { &record.url1, &record.url2, &record.url3 };
    std::int32_t* positions[] = { &record.dragbarPosY1, &record.dragbarPosY2, &record.dragbarPosY3 };
    for (int n = 1; n <= 3; ++n) {
        PaneState* state = pane(n);
        if (state->URLSearchInput)
            *urls[n - 1] = state->URLSearchInput->text();
        if (state->browserView)
            *positions[n - 1] = static_cast<std::int32_t>(state->browserView->frame().origin.y);
    }
    record.scribelOriginX = static_cast<std::int32_t>(editor.scribelsView->frame().origin.x);
    record.scribelOriginY = static_cast<std::int32_t>(editor.scribelsView->frame().origin.y);
    record.scribelMaximized = editor.isscribelMaximized ? 1 : 0;
    dbManager->updateScribelRecord(record);

    // The plain-text copy is named by the title; the folder guard keeps it inside the
    // documents folder whatever the title holds.
    auto copy = Folders::guardedPath(Folders::documents(), title + ".txt");
    if (!copy.ok()) {
        platform::log("Not writing the text copy of a document whose title is not a file name.");
        return;
    }
    auto written = FileManager::writeText(copy.value(), *record.scribelContent);
    if (!written.ok())
        platform::log("Could not write the text copy: " + written.error().localizedDescription());
}

void LumorandeViewController::createNewScribelNoUser()
{
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->setText(std::string());
    if (editor.scribelTitle)
        editor.scribelTitle->setText(kNewDocumentTitle);
    // FIXME: append the document's record (the library recording makes it the open
    // document); until then the new document stays unsaved.
}

void LumorandeViewController::createNewScribel()
{
    saveScribel();
    createNewScribelNoUser();
    hideSelectedWordsCounter();
}

void LumorandeViewController::resizeTextEditor()
{
    if (!editor.scribelsView || !editor.scribelContentTextView)
        return;
    // The text view fills the document area between the title and the counter.
    Rect area = editor.scribelsView->bounds();
    Rect frame = editor.scribelContentTextView->frame();
    frame.size.width = area.width();
    editor.scribelContentTextView->setFrame(frame);
}

unsigned LumorandeViewController::wordCountForString(const std::string& text)
{
    static const CharacterSet separators = CharacterSet::whitespaceAndNewline();
    static const CharacterSet punctuation = CharacterSet::punctuation();
    unsigned words = 0;
    std::size_t offset = 0;
    bool inWord = false;
    while (offset < text.size()) {
        char32_t c = text::decodeNext(text, offset);
        if (separators.contains(c)) {
            inWord = false;
        } else if (!inWord && !punctuation.contains(c)) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

int LumorandeViewController::linesCountForString(const std::string&)
{
    if (!editor.scribelContentTextView)
        return 0;
    double height = editor.scribelContentTextView->contentSizeForText().height;
    if (height <= 50)
        return 0;
    double lineHeight = std::floor(editor.scribelContentTextView->font().pointSize() + 4);
    if (lineHeight <= 0)
        return 0;
    return static_cast<int>(height / lineHeight);
}

void LumorandeViewController::hideSelectedWordsCounter()
{
    if (editor.scribelCharsWordsCounter && editor.scribelContentTextView)
        editor.scribelCharsWordsCounter->setText(counterText(editor.scribelContentTextView->text()));
}

void LumorandeViewController::didPressMinimizeEditorScreenNoAnimation()
{
    if (!editor.isEditorFullScreen)
        return;
    for (int n = 1; n <= 3; ++n) {
        PaneState* state = pane(n);
        if (state->browserView)
            state->browserView->setFrame(state->previousBrowserFrame);
    }
    editor.isEditorFullScreen = false;
}
