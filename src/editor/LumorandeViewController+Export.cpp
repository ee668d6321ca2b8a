// The open document leaving the editor: its text file or a PDF of it attached to a mail,
// printed, or copied to the pasteboard; and web content coming in: the current pane's
// title and address, or the text selected in a page, appended to the document.
//
// Every mail and the print save the document first so that "<title>.txt" is current. A
// mail attaches its file only when the file could be written and read back.

#include "mainscreen/LumorandeViewController.h"

#include "platform/ui/Button.h"

#include "editor/PDFHelper.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Font.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PrintInteractionController.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

// The body is HTML. The single placeholder takes kSentFrom after two line breaks.
constexpr const char* kSignature = " <br/><br/> %@";
constexpr const char* kSentFrom = "Sent from Tellora App";
constexpr const char* kAppendedText = "Text copied to your current document in Writing Tool";

}

// Returns silently when this device cannot send mail. A missing path or an unreadable file still
// presents the mail, only without an attachment. The attachment is named by putting the title into
// fileNameFormat.
static void presentDocumentMail(LumorandeViewController& controller, const std::string& title, const std::optional<std::string>& file,
    const std::string& mimeType, const std::string& fileNameFormat)
{
    if (!MailComposeViewController::canSendMail())
        return;
    auto composer = std::make_shared<MailComposeViewController>();
    // The delegate is held weakly, so the composer does not keep the controller alive.
    composer->setMailComposeDelegate(std::weak_ptr<MailComposeDelegate>(controller.sharedAs<LumorandeViewController>()));
    composer->setMessageBody(format(kSignature, kSentFrom), true);
    if (file) {
        auto bytes = FileManager::readData(*file);
        if (bytes.ok())
            composer->addAttachmentData(bytes.value(), mimeType, format(fileNameFormat.c_str(), title));
        else
            platform::log("Could not attach the document: " + bytes.error().localizedDescription());
    }
    composer->setSubject(title);
    // Set only while a composer is really up: its finish clears it again, and page loads
    // are refused meanwhile.
    controller.sharing().presentMail(composer);
}

void LumorandeViewController::emailScribel()
{
    auto& textView = editor.scribelContentTextView;
    if (!textView)
        return;
    textView->resignFirstResponder();
    // An empty document sends nothing.
    if (textView->text().empty())
        return;
    // Saved first so the text copy that is read back for the attachment matches the editor.
    saveScribel();
    MenuController::shared().setMenuVisible(false, false);
    std::string title = editor.scribelTitle ? editor.scribelTitle->text() : std::string();
    // An empty title, or one with '/' or a NUL, gives no path, so the mail goes out without an
    // attachment.
    presentDocumentMail(*this, title, documentFilePath(title, "txt"), "application/plain", "%@.txt");
}

void LumorandeViewController::emailPDFScribel()
{
    auto& textView = editor.scribelContentTextView;
    if (!textView)
        return;
    textView->resignFirstResponder();
    if (textView->text().empty())
        return;
    saveScribel();
    std::string title = editor.scribelTitle ? editor.scribelTitle->text() : std::string();
    std::optional<std::string> pdf = documentFilePath(title, "pdf");
    if (pdf) {
        PDFHelper helper;
        // The PDF uses a 16-point size with the text view's font and colour. If writing it fails,
        // the path is dropped, so the mail is sent without a stale or missing file.
        auto written = helper.createPDF_docName_withContent_forSize_andFont_andColor(
            *pdf, title, textView->text(), 16, textView->font().name(), textView->textColor());
        if (!written.ok()) {
            platform::log("Could not write the PDF: " + written.error().localizedDescription());
            pdf.reset();
        }
    }
    MenuController::shared().setMenuVisible(false, false);
    presentDocumentMail(*this, title, pdf, "application/pdf", "%@.pdf");
}

void LumorandeViewController::printScribel()
{
    auto& textView = editor.scribelContentTextView;
    if (!textView)
        return;
    auto& printer = PrintInteractionController::shared();
    PrintInfo info;
    info.outputType = PrintOutputType::General;
    info.jobName = editor.scribelTitle ? editor.scribelTitle->text() : std::string();
    printer.setPrintInfo(info);
    printer.setPrintFormatter(std::make_shared<SimpleTextPrintFormatter>(textView->text(), textView->font(), textView->textColor()));
    // Logs only a print that did not complete and reported an error. A cancel with no error is
    // silent.
    auto completion = [](PrintInteractionController&, bool completed, const std::optional<Error>& error) {
        if (!completed && error)
            platform::log(format("Print failed - domain: %@ error code %u", error->domain(), static_cast<unsigned>(error->code())));
    };
    // On the pad, when the halo menu exists, the print panel opens from the halo's rect converted
    // into the document view's coordinates. Otherwise it is presented on its own.
    if (auto& halo = browser.haloBrowserMenu; isPad() && halo && editor.scribelsView)
        printer.presentFromRect(halo->convertRectToView(halo->bounds(), editor.scribelsView.get()), editor.scribelsView, true, completion);
    else
        printer.presentAnimated(true, completion);
}

void LumorandeViewController::copyScribel()
{
    if (!editor.scribelContentTextView)
        return;
    // The text is copied even when it is empty.
    Pasteboard::general().setValue(editor.scribelContentTextView->text(), kPasteboardTypeUTF8PlainText);
    popupToastNotification_desc_displaytime(kTellAlertTitle, "Document copied to Pasteboard. You can paste it in other Apps", 5.0);
}

// Keeps the editor's text across making a document when none is open.
static void ensureOpenDocument(LumorandeViewController& controller)
{
    auto& editor = controller.editor;
    // Acts only when no document is open. createNewScribelDelayed clears the text view, so the
    // text is saved before that call and put back afterwards.
    if (!editor.scribelsView || editor.scribelsView->tag() != LumorandeViewController::kNoOpenDocumentTag)
        return;
    std::string kept = editor.scribelContentTextView ? editor.scribelContentTextView->text() : std::string();
    controller.createNewScribelDelayed();
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->setText(kept);
}

static void scrollToText(TextView& textView, const std::string& target)
{
    // If the target text is not found, nothing scrolls.
    TextRange found = text::find(textView.text(), target);
    if (found.found())
        textView.scrollRangeToVisible(found);
}

// Appends the current pane's title and address. In reader mode the stored URL is used; otherwise
// the address of the web view's current request. Addresses containing "lumorande_docs" are left
// out, and a missing pane gives an empty title and address.
void LumorandeViewController::scribelContextMenuL()
{
    auto& textView = editor.scribelContentTextView;
    if (!textView)
        return;
    std::string title;
    std::string address;
    if (PaneState* state = pane(shell.currentLumorandeViewId)) {
        title = state->title ? state->title->text() : std::string();
        if (state->isReaderActivated) {
            address = state->currentURL;
        } else if (state->webView) {
            auto request = state->webView->request();
            address = request ? request->url().absoluteString() : std::string();
        }
        if (address.find("lumorande_docs") != std::string::npos)
            address.clear();
    }
    // Run before the text is read, so the appended lines land in an open document.
    ensureOpenDocument(*this);
    textView->setText(textView->text() + format("\n %@ \n %@\n", title, address));
    // Scrolls to at most the first 50 UTF-16 units of the title. For example, an 80-unit title is
    // searched by its first 50.
    scrollToText(*textView, text::utf16Length(title) > 50 ? text::substring(title, { 0, 50 }) : title);
    popupToastNotification_desc_displaytime(kTellAlertTitle, kAppendedText, 5.0);
}

void LumorandeViewController::scribelContextMenu()
{
    auto& textView = editor.scribelContentTextView;
    if (!textView)
        return;
    // Resizes first, then makes sure a document is open, then appends the selected web text.
    resizeTextEditor();
    ensureOpenDocument(*this);
    const std::string& selected = halo().selectedWebText();
    textView->setText(textView->text() + format("\n %@ \n", selected));
    refreshCounters();
    // A selection over 50 UTF-16 units is searched by its first 40, so a 60-unit selection uses
    // 40. A selection of 50 or fewer is searched whole.
    scrollToText(*textView, text::utf16Length(selected) > 50 ? text::substring(selected, { 0, 40 }) : selected);
    popupToastNotification_desc_displaytime(kTellAlertTitle, kAppendedText, 5.0);
}
