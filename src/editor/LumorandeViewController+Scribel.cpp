// The open document: which one it is (the document window's tag holds its order index in
// the documents table, or kNoOpenDocumentTag), making new documents and saving the open
// one into its record and into its plain-text copy "<title>.txt" in the documents folder.
//
// The text copy is written atomically, so a reader (mail, cloud upload) never sees half of
// it. A title that is no file name (one holding a
// path separator or a NUL, or an empty one) writes no copy: the record is still saved.

#include "mainscreen/LumorandeViewController.h"

#include "library/DbManager.h"
#include "library/LibrarySchema.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

using namespace platform;
using library::LibraryTable;

namespace {

constexpr const char* kNewDocumentTitle = "New Document Title";
const char* const kScribelsTable = library::tableName(LibraryTable::Scribels);
constexpr const char* kRecordMissingText = "Your document was no longer in the library. It has been saved as a new document.";
constexpr const char* kNotSavedText = "Your document could not be saved in the library.";
constexpr double kNoticeTime = 5.0;

// Hands the text view's callbacks to the controller while it lives.
class EditorTextViewDelegate final : public TextViewDelegate {
public:
    explicit EditorTextViewDelegate(std::weak_ptr<LumorandeViewController> controller) : m_controller(std::move(controller)) { }

    std::optional<bool> textViewShouldBeginEditing(TextView&) override
    {
        if (auto controller = m_controller.lock())
            return controller->textViewShouldBeginEditing();
        return std::nullopt;
    }
    void textViewDidEndEditing(TextView&) override
    {
        if (auto controller = m_controller.lock())
            controller->textViewDidEndEditing();
    }
    void textViewDidChange(TextView&) override
    {
        if (auto controller = m_controller.lock())
            controller->textViewDidChange();
    }

private:
    std::weak_ptr<LumorandeViewController> m_controller;
};

}

void LumorandeViewController::connectEditor()
{
    editor.lineHeightSize = isPad() ? 20.0f : 14.0f;
    editor.textViewDelegate = std::make_shared<EditorTextViewDelegate>(sharedAs<LumorandeViewController>());
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->setDelegate(editor.textViewDelegate);
}

std::optional<std::string> LumorandeViewController::documentFilePath(const std::string& title, const std::string& extension)
{
    if (title.empty() || title.find('/') != std::string::npos || title.find('\0') != std::string::npos)
        return std::nullopt;
    auto path = Folders::guardedPath(Folders::documents(), title + "." + extension);
    if (!path.ok())
        return std::nullopt;
    return path.value();
}

void LumorandeViewController::saveScribel()
{
    if (shell.bootingLumorande || launcher().isVisible())
        return;
    if (!editor.scribelsView || !editor.scribelContentTextView || !dbManager)
        return;
    if (editor.scribelsView->tag() == kNoOpenDocumentTag)
        createNewScribelNoUser();
    if (editor.scribelsView->tag() == kNoOpenDocumentTag)
        return;

    LumoItem record = dbManager->getLumoRecordAt_tableName(static_cast<int>(editor.scribelsView->tag()), kScribelsTable);
    if (!record.kType) {
        // The open document's record is gone (deleted or damaged meanwhile): the text is
        // kept as a new document rather than written nowhere.
        popupToastNotification_desc_displaytime(kTellAlertTitle, kRecordMissingText, kNoticeTime);
        updateLumorandeDB(kScribelsTable);
        record = dbManager->getLumoRecordAt_tableName(static_cast<int>(editor.scribelsView->tag()), kScribelsTable);
        if (!record.kType)
            return;
    }
    std::string title = editor.scribelTitle ? editor.scribelTitle->text() : record.title.value_or(std::string());
    record.scribelContent = editor.scribelContentTextView->text();
    record.title = title;
    record.date = currentDate();
    std::optional<std::string>* urls[] = { &record.url1, &record.url2, &record.url3 };
    std::int32_t* positions[] = { &record.dragbarPosY1, &record.dragbarPosY2, &record.dragbarPosY3 };
    for (int n = 1; n <= 3; ++n) {
        PaneState* state = pane(n);
        *urls[n - 1] = state->URLSearchInput ? state->URLSearchInput->text() : std::string();
        if (state->browserView)
            *positions[n - 1] = static_cast<std::int32_t>(state->browserView->frame().origin.y);
    }
    record.triViewActivated = browser.isTriViewActivated ? 1 : 0;
    record.scribelOriginX = static_cast<std::int32_t>(editor.scribelsView->frame().origin.x);
    record.scribelOriginY = static_cast<std::int32_t>(editor.scribelsView->frame().origin.y);
    record.scribelMaximized = editor.isscribelMaximized ? 1 : 0;
    if (!dbManager->updateScribelRecord(record))
        popupToastNotification_desc_displaytime(kTellAlertTitle, kNotSavedText, kNoticeTime);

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

void LumorandeViewController::createNewScribelDelayed()
{
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->setText(std::string());
    if (editor.scribelTitle)
        editor.scribelTitle->setText(kNewDocumentTitle);
    updateLumorandeDB(kScribelsTable);
}

void LumorandeViewController::createNewScribelNoUser()
{
    // Made without the user asking (editing or a save with no document open): whatever
    // the editor holds becomes the new document's text, and a title typed stays.
    if (editor.scribelTitle && editor.scribelTitle->text().empty())
        editor.scribelTitle->setText(kNewDocumentTitle);
    updateLumorandeDB(kScribelsTable);
    refreshCounters();
}

void LumorandeViewController::createNewScribel()
{
    saveScribel();
    showScribelWhenClosed();
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->setText(std::string());
    if (editor.scribelTitle)
        editor.scribelTitle->setText(kNewDocumentTitle);
    if (editor.scribelsView) {
        Animation::beginAnimations("newScribel");
        Animation::setAnimationCurve(AnimationCurve::EaseIn);
        Animation::setAnimationDuration(0.8);
        Animation::setAnimationTransition(TransitionKind::CurlUp, editor.scribelsView);
        Animation::commitAnimations();
    }
    updateLumorandeDB(kScribelsTable);
    refreshCounters();
    if (editor.scribelTitle)
        editor.scribelTitle->becomeFirstResponder();
}
