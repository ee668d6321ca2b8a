// The document editor's core: which document is open (the window's tag holds its order
// index in the documents table, or kNoOpenDocumentTag), making new documents and saving
// the open one into its record and into its plain-text copy "<title>.txt" in the documents
// folder; the counters ("chars: %d words: %d lines: %d"), the delayed counters update that
// also saves the document, the key buttons that type Markdown punctuation, the caret moves
// and undo and redo.
//
// The text copy is written atomically, so a reader (mail, cloud upload) never sees half of
// it. A title that is no file name (one holding a path separator or a NUL, or an empty
// one) writes no copy: the record is still saved. Only one delayed counters update is ever
// pending: every change withdraws the previous one and schedules a new one 2 seconds later.

#include "editor/DocumentEditor.h"
#include "editor/MarkdownPreviewMaker.h"

#include "library/DbManager.h"
#include "library/LibrarySchema.h"
#include "library/LumoItem.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/View.h"

#include <cmath>

using namespace platform;
using library::LibraryTable;

namespace {

constexpr const char* kNewDocumentTitle = "New Document Title";
const char* const kScribelsTable = library::tableName(LibraryTable::Scribels);
constexpr const char* kRecordMissingText = "Your document was no longer in the library. It has been saved as a new document.";
constexpr const char* kNotSavedText = "Your document could not be saved in the library.";
constexpr const char* kUnsavedStaysText
    = "Your document could not be saved in the library, so it stays open with your text. It is saved as soon as there is room.";
constexpr const char* kSavedAtLastText = "Your document is saved in the library now.";
constexpr const char* kUnsavedRetrySelector = "retryUnsavedText";
constexpr double kNoticeTime = 5.0;
constexpr const char* kUpdateCountersSelector = "updateCharCounters";
constexpr const char* kHideSelectionCountsSelector = "hideSelectedWordsCounter";
constexpr const char* kSelectionCountsFormat = "selected words: %d | chars: %d ";
// Each name is held to its number by a no-break space: the narrow label wraps between the
// counts, never between "words:" and its count.
constexpr const char* kCounterFormat = "chars:\u00A0%d words:\u00A0%d lines:\u00A0%d";

}

// Hands the text view's callbacks to the editor. The text view holds its delegate weakly,
// so the callbacks end with the editor, which owns this.
class DocumentEditor::TextViewCallbacks final : public TextViewDelegate {
public:
    explicit TextViewCallbacks(DocumentEditor& editor) : m_editor(editor) { }

    std::optional<bool> textViewShouldBeginEditing(TextView&) override { return m_editor.textViewShouldBeginEditing(); }
    void textViewDidEndEditing(TextView&) override { m_editor.textViewDidEndEditing(); }
    void textViewDidChange(TextView&) override { m_editor.textViewDidChange(); }

private:
    DocumentEditor& m_editor;
};

DocumentEditor::DocumentEditor(const DocumentEditorRoles& roles) : m_roles(roles)
{
}

DocumentEditor::~DocumentEditor() = default;

bool DocumentEditor::isLaidOutAsStickyNote() const
{
    return m_views.stickyNoteBkg && !m_views.stickyNoteBkg->isHidden();
}

std::string DocumentEditor::text() const
{
    return m_views.scribelContentTextView ? m_views.scribelContentTextView->text() : std::string();
}

std::string DocumentEditor::title() const
{
    return m_views.scribelTitle ? m_views.scribelTitle->text() : std::string();
}

long DocumentEditor::openDocumentIndex() const
{
    return m_views.scribelsView ? m_views.scribelsView->tag() : kNoOpenDocumentTag;
}

void DocumentEditor::setOpenDocumentIndex(long index)
{
    if (m_views.scribelsView)
        m_views.scribelsView->setTag(index);
}

void DocumentEditor::takeUndoManager(int levels)
{
    if (!m_views.scribelContentTextView)
        return;
    m_undoManager = m_views.scribelContentTextView->undoManagerPointer();
    m_undoManager->setLevelsOfUndo(levels);
}

void DocumentEditor::connectEditor()
{
    m_lineHeightSize = m_roles.window.isPad() ? 20.0f : 14.0f;
    m_textViewDelegate = std::make_shared<TextViewCallbacks>(*this);
    if (m_views.scribelContentTextView)
        m_views.scribelContentTextView->setDelegate(m_textViewDelegate);
    connectTitleField();
}

std::optional<std::string> DocumentEditor::documentFilePath(const std::string& title, const std::string& extension)
{
    if (title.empty() || title.find('/') != std::string::npos || title.find('\0') != std::string::npos)
        return std::nullopt;
    auto path = Folders::guardedPath(Folders::documents(), title + "." + extension);
    if (!path.ok())
        return std::nullopt;
    return path.value();
}

void DocumentEditor::saveScribel()
{
    DbManager* library = m_roles.library.documentLibrary();
    if (!m_roles.library.maySaveDocument())
        return;
    if (!m_views.scribelsView || !m_views.scribelContentTextView || !library)
        return;
    if (m_views.scribelsView->tag() == kNoOpenDocumentTag)
        createNewScribelNoUser();
    if (m_views.scribelsView->tag() == kNoOpenDocumentTag) {
        m_lastSaveFailed = true;
        return;
    }

    LumoItem record = library->getLumoRecordAt_tableName(static_cast<int>(m_views.scribelsView->tag()), kScribelsTable);
    if (!record.kType) {
        // The open document's record is gone (deleted or damaged meanwhile): the text is
        // kept as a new document rather than written nowhere.
        m_roles.window.showNotice(kRecordMissingText, kNoticeTime);
        m_roles.library.recordNewDocument();
        record = library->getLumoRecordAt_tableName(static_cast<int>(m_views.scribelsView->tag()), kScribelsTable);
        if (!record.kType) {
            m_lastSaveFailed = true;
            return;
        }
    }
    std::string title = m_views.scribelTitle ? m_views.scribelTitle->text() : record.title.value_or(std::string());
    record.scribelContent = m_views.scribelContentTextView->text();
    record.title = title;
    record.date = currentDate();
    m_roles.library.fillPaneFields(record);
    record.scribelOriginX = static_cast<std::int32_t>(m_views.scribelsView->frame().origin.x);
    record.scribelOriginY = static_cast<std::int32_t>(m_views.scribelsView->frame().origin.y);
    record.scribelMaximized = m_maximized ? 1 : 0;
    m_lastSaveFailed = !library->updateScribelRecord(record);
    if (m_lastSaveFailed && !m_quietSave)
        m_roles.window.showNotice(kNotSavedText, kNoticeTime);

    auto copy = documentFilePath(title, "txt");
    if (!copy) {
        platform::log("Not writing the text copy of a document whose title is not a file name.");
        return;
    }
    // The text copy is UTF-8: the cloud store upload sends the file as it is, and other
    // programs on this desktop read UTF-8 without a byte-order mark.
    auto written = FileManager::writeText(*copy, *record.scribelContent);
    if (!written.ok())
        platform::log("Could not write the text copy: " + written.error().localizedDescription());
}

bool DocumentEditor::holdsUnsavedText()
{
    m_quietSave = true;
    saveScribel();
    m_quietSave = false;
    if (!m_lastSaveFailed)
        return false;
    m_roles.window.showNotice(kUnsavedStaysText, kNoticeTime);
    retryUnsavedTextSoon();
    return true;
}

void DocumentEditor::retryUnsavedTextSoon()
{
    RunLoop::main()->cancelPrevious(m_lifetime.get(), kUnsavedRetrySelector, Value());
    std::weak_ptr<const int> alive = m_lifetime;
    RunLoop::main()->performAfter(kUnsavedRetry, alive, kUnsavedRetrySelector, Value(), [this, alive] {
        if (alive.expired() || !m_lastSaveFailed)
            return;
        m_quietSave = true;
        saveScribel();
        m_quietSave = false;
        if (m_lastSaveFailed)
            retryUnsavedTextSoon();
        else
            m_roles.window.showNotice(kSavedAtLastText, kNoticeTime);
    });
}

void DocumentEditor::createNewScribelDelayed()
{
    if (m_views.scribelContentTextView)
        m_views.scribelContentTextView->setText(std::string());
    if (m_views.scribelTitle)
        m_views.scribelTitle->setText(kNewDocumentTitle);
    m_roles.library.recordNewDocument();
}

void DocumentEditor::createNewScribelNoUser()
{
    // Made without the user asking (editing or a save with no document open): whatever
    // the editor holds becomes the new document's text, and a title typed stays.
    if (m_views.scribelTitle && m_views.scribelTitle->text().empty())
        m_views.scribelTitle->setText(kNewDocumentTitle);
    m_roles.library.recordNewDocument();
    refreshCounters();
}

void DocumentEditor::createNewScribel()
{
    if (holdsUnsavedText())
        return;
    showScribelWhenClosed();
    if (m_views.scribelContentTextView)
        m_views.scribelContentTextView->setText(std::string());
    if (m_views.scribelTitle)
        m_views.scribelTitle->setText(kNewDocumentTitle);
    if (m_views.scribelsView) {
        Animation::beginAnimations("newScribel");
        Animation::setAnimationCurve(AnimationCurve::EaseIn);
        Animation::setAnimationDuration(0.8);
        Animation::setAnimationTransition(TransitionKind::CurlUp, m_views.scribelsView);
        Animation::commitAnimations();
    }
    m_roles.library.recordNewDocument();
    refreshCounters();
    // The title is all selected, so what is typed names the new document.
    if (auto& title = m_views.scribelTitle; title && title->becomeFirstResponder())
        title->setSelectedRange({ 0, text::utf16Length(title->text()) });
}

unsigned DocumentEditor::wordCountForString(const std::string& text)
{
    // A word runs up to the next white space or line break; white space and punctuation
    // between words are skipped, so punctuation standing alone is no word.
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

int DocumentEditor::linesCountForString(const std::string&) const
{
    if (!m_views.scribelContentTextView)
        return 0;
    double height = m_views.scribelContentTextView->contentSizeForText().height;
    if (height <= 50)
        return 0;
    double lineHeight = std::floor(m_lineHeightSize + 4);
    if (lineHeight <= 0)
        return 0;
    return static_cast<int>(height / lineHeight);
}

std::string DocumentEditor::counterText(const std::string& text) const
{
    return format(kCounterFormat, static_cast<int>(text::utf16Length(text)), wordCountForString(text), linesCountForString(text));
}

void DocumentEditor::refreshCounters()
{
    if (!m_views.scribelContentTextView)
        return;
    const std::string text = m_views.scribelContentTextView->text();
    if (m_views.scribelCharsWordsCounter)
        m_views.scribelCharsWordsCounter->setText(counterText(text));
    m_counts.set({ static_cast<int>(text::utf16Length(text)), wordCountForString(text), linesCountForString(text) });
}

std::string DocumentEditor::selectionForMenu()
{
    if (!m_views.scribelContentTextView)
        return {};
    std::string selected = m_views.scribelContentTextView->selectedText();
    if (selected.empty())
        return {};
    if (m_views.scribelCharsWordsCounter) {
        m_views.scribelCharsWordsCounter->setText(
            format(kSelectionCountsFormat, static_cast<int>(wordCountForString(selected)), static_cast<int>(text::utf16Length(selected))));
    }
    m_roles.delays.cancelDelayed(kHideSelectionCountsSelector);
    m_roles.delays.afterDelay(kSelectionCountsTime, kHideSelectionCountsSelector, [this] { hideSelectedWordsCounter(); });
    return selected;
}

void DocumentEditor::hideSelectedWordsCounter()
{
    m_roles.delays.cancelDelayed(kHideSelectionCountsSelector);
    refreshCounters();
}

void DocumentEditor::showDocument(const std::string& text, const std::string& title)
{
    if (m_views.scribelContentTextView)
        m_views.scribelContentTextView->setText(text);
    if (m_views.scribelTitle)
        m_views.scribelTitle->setText(title);
    refreshCounters();
}

void DocumentEditor::clearDocument()
{
    showDocument({}, kNewDocumentTitle);
}

void DocumentEditor::textViewDidChange()
{
    if (m_views.scribelCharsWordsCounter)
        m_views.scribelCharsWordsCounter->setAlpha(0.5);
    m_roles.delays.cancelDelayed(kUpdateCountersSelector);
    m_roles.delays.afterDelay(kCounterDelay, kUpdateCountersSelector, [this] { updateCharCounters(); });
}

void DocumentEditor::updateCharCounters()
{
    if (m_views.scribelCharsWordsCounter)
        m_views.scribelCharsWordsCounter->setAlpha(1.0);
    refreshCounters();
    saveScribel();
}

void DocumentEditor::insertStringIntoTextView(const std::string& string)
{
    auto& textView = m_views.scribelContentTextView;
    if (!textView)
        return;
    TextRange selection = textView->selectedRange();
    std::string text = textView->text();
    std::size_t length = text::utf16Length(text);
    if (selection.location > length)
        selection = { length, 0 };
    selection.length = std::min(selection.length, length - selection.location);
    std::size_t from = text::utf8Offset(text, selection.location);
    std::size_t to = text::utf8Offset(text, selection.end());
    text.replace(from, to - from, string);
    textView->setText(text);
    textView->setSelectedRange({ selection.location + text::utf16Length(string), 0 });
    textView->scrollCaretToVisible();
}

void DocumentEditor::scribelHash_key()
{
    insertStringIntoTextView("#");
}
void DocumentEditor::scribelPuntoComa_key()
{
    insertStringIntoTextView(";");
}
void DocumentEditor::scribelDosPuntos_key()
{
    insertStringIntoTextView(":");
}
void DocumentEditor::scribelAsterisco_key()
{
    insertStringIntoTextView("*");
}
void DocumentEditor::scribelMenos_key()
{
    insertStringIntoTextView("-");
}
void DocumentEditor::scribelTilde_key()
{
    insertStringIntoTextView("'");
}
void DocumentEditor::scribelComillas_key()
{
    insertStringIntoTextView("\"");
}

void DocumentEditor::scribelCursorBack()
{
    if (auto& textView = m_views.scribelContentTextView) {
        std::size_t start = textView->selectedRange().location;
        textView->setSelectedRange({ start > 0 ? start - 1 : 0, 0 });
        textView->scrollCaretToVisible();
    }
}

void DocumentEditor::scribelCursorForward()
{
    if (auto& textView = m_views.scribelContentTextView) {
        std::size_t start = textView->selectedRange().location;
        textView->setSelectedRange({ std::min(start + 1, textView->length()), 0 });
        textView->scrollCaretToVisible();
    }
}

void DocumentEditor::scribelWordForwardCursor()
{
    auto& textView = m_views.scribelContentTextView;
    if (!textView)
        return;
    std::u16string text = text::toUTF16(textView->text());
    std::size_t start = std::min(textView->selectedRange().location, text.size());
    std::size_t space = text.find(u' ', start);
    textView->setSelectedRange({ space == std::u16string::npos ? text.size() : space + 1, 0 });
    textView->scrollCaretToVisible();
}

void DocumentEditor::scribelWordBackCursor()
{
    auto& textView = m_views.scribelContentTextView;
    if (!textView)
        return;
    std::u16string text = text::toUTF16(textView->text());
    std::size_t start = std::min(textView->selectedRange().location, text.size());
    std::size_t space = start == 0 ? std::u16string::npos : text.rfind(u' ', start - 1);
    textView->setSelectedRange({ space == std::u16string::npos ? 0 : space, 0 });
    textView->scrollCaretToVisible();
}

void DocumentEditor::undoTextView()
{
    if (m_undoManager && m_undoManager->canUndo()) {
        m_undoManager->undo();
        updateCharCounters();
        if (m_views.scribelContentTextView)
            m_views.scribelContentTextView->scrollCaretToVisible();
        return;
    }
    m_roles.window.showNotice("No actions to Undo!", 5.0);
}

void DocumentEditor::redoTextView()
{
    if (m_undoManager && m_undoManager->canRedo()) {
        m_undoManager->redo();
        updateCharCounters();
        if (m_views.scribelContentTextView)
            m_views.scribelContentTextView->scrollCaretToVisible();
        return;
    }
    m_roles.window.showNotice("No actions Redo!", 5.0);
}
