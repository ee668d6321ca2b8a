// The open document leaving the editor: its text file or a PDF of it attached to a mail,
// printed, or copied to the pasteboard; and web content coming in: the current pane's
// title and address, or the text selected in a page, appended to the document.
//
// Every mail and the print save the document first so that "<title>.txt" is current. A
// mail attaches its file only when the file could be written and read back.
//
// The document's Markdown shows as HTML in pane 3, made on a worker (MarkdownPreviewMaker)
// so that a costly text never holds the window. The HTML goes through the file
// "scribelpreview.html" in the temporary folder (replaced atomically at every preview) and
// is loaded as a string without a base address, so the page can reach no local file and
// its relative links resolve against nothing. A document may hold text from anywhere
// (pasted pages, imported files), so the preview shows it as text: HTML written into the
// document is not passed through, pictures and links keep only web and relative addresses
// (PreviewHTMLFilter), and the page the preview loads runs no script of its own (its
// content security policy forbids them; the application's own scripts still reach it).

#include "editor/DocumentEditor.h"
#include "editor/MarkdownPreviewMaker.h"
#include "editor/MarkdownPreviewPage.h"
#include "editor/PDFHelper.h"
#include "editor/PreviewHTMLFilter.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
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

#include <climits>
#include <cstdio>

extern "C" {
#include <mkdio.h>
}

using namespace platform;

namespace {

constexpr const char* kSignature = " <br/><br/> %@";
constexpr const char* kSentFrom = "Sent from Tellora App";
constexpr const char* kAppendedText = "Text copied to your current document in Writing Tool";
constexpr const char* kPreviewFileName = "scribelpreview.html";
constexpr const char* kPreviewTooCostly = "This document is too costly to preview: its HTML could not be made in time.";
// No raw HTML, no link whose address is neither a web nor a relative one, no
// pseudo-protocols.
constexpr int kMarkdownFlags = MKD_NOHTML | MKD_SAFELINK | MKD_NO_EXT;

// A text's HTML as the renderer made it, in the renderer's own buffer (alive as long as
// this is): a stream to collect it would grow and copy megabytes of it in steps.
class RenderedMarkdown {
public:
    explicit RenderedMarkdown(const std::string& text)
    {
        if (text.size() > static_cast<std::size_t>(INT_MAX))
            return;
        m_document = mkd_string(text.data(), static_cast<int>(text.size()), kMarkdownFlags);
        if (!m_document || !mkd_compile(m_document, kMarkdownFlags))
            return;
        char* html = nullptr;
        const int size = mkd_document(m_document, &html);
        if (size > 0 && html)
            m_html = std::string_view(html, static_cast<std::size_t>(size));
    }
    ~RenderedMarkdown()
    {
        if (m_document)
            mkd_cleanup(m_document);
    }
    RenderedMarkdown(const RenderedMarkdown&) = delete;
    RenderedMarkdown& operator=(const RenderedMarkdown&) = delete;

    // The preview's HTML: pictures and links of other addresses dropped, ended by a line
    // break as the renderer ends a page it writes out; nothing for an empty page.
    std::size_t previewSize() const { return m_html.empty() ? 0 : m_html.size() + 1; }
    void appendPreviewHTML(std::string& out) const
    {
        if (m_html.empty())
            return;
        appendFilteredPreviewHTML(m_html, out);
        out.push_back('\n');
    }

private:
    MMIOT* m_document { nullptr };
    std::string_view m_html;
};

constexpr std::string_view kPageHead
    = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"";
constexpr std::string_view kPageBody = "\"></head><body>";
constexpr std::string_view kPageEnd = "</body></html>";

// The page up to its body, with room for a body of `bodySize` and the page's end: one
// allocation for the page, whose body may be megabytes.
std::string pageUpToBody(std::size_t bodySize)
{
    const std::string_view policy = DocumentEditor::previewPagePolicy();
    std::string page;
    page.reserve(kPageHead.size() + policy.size() + kPageBody.size() + bodySize + kPageEnd.size());
    page.append(kPageHead).append(policy).append(kPageBody);
    return page;
}

}

void DocumentEditor::presentDocumentMail(
    const std::string& title, const std::optional<std::string>& file, const std::string& mimeType, const std::string& fileNameFormat)
{
    if (!MailComposeViewController::canSendMail())
        return;
    auto composer = std::make_shared<MailComposeViewController>();
    composer->setMessageBody(format(kSignature, kSentFrom), true);
    if (file) {
        auto bytes = FileManager::readData(*file);
        if (bytes.ok())
            composer->addAttachmentData(bytes.value(), mimeType, format(fileNameFormat.c_str(), title));
        else
            platform::log("Could not attach the document: " + bytes.error().localizedDescription());
    }
    composer->setSubject(title);
    m_roles.output.presentMail(composer);
}

void DocumentEditor::emailScribel()
{
    auto& textView = m_views.scribelContentTextView;
    if (!textView)
        return;
    textView->resignFirstResponder();
    if (textView->text().empty())
        return;
    saveScribel();
    MenuController::shared().setMenuVisible(false, false);
    std::string title = m_views.scribelTitle ? m_views.scribelTitle->text() : std::string();
    presentDocumentMail(title, documentFilePath(title, "txt"), "application/plain", "%@.txt");
}

void DocumentEditor::emailPDFScribel()
{
    auto& textView = m_views.scribelContentTextView;
    if (!textView)
        return;
    textView->resignFirstResponder();
    if (textView->text().empty())
        return;
    saveScribel();
    std::string title = m_views.scribelTitle ? m_views.scribelTitle->text() : std::string();
    std::optional<std::string> pdf = documentFilePath(title, "pdf");
    if (pdf) {
        PDFHelper helper;
        auto written = helper.createPDF_docName_withContent_forSize_andFont_andColor(
            *pdf, title, textView->text(), 16, textView->font().name(), textView->textColor());
        if (!written.ok()) {
            platform::log("Could not write the PDF: " + written.error().localizedDescription());
            pdf.reset();
        }
    }
    MenuController::shared().setMenuVisible(false, false);
    presentDocumentMail(title, pdf, "application/pdf", "%@.pdf");
}

void DocumentEditor::printScribel()
{
    auto& textView = m_views.scribelContentTextView;
    if (!textView)
        return;
    auto& printer = PrintInteractionController::shared();
    PrintInfo info;
    info.outputType = PrintOutputType::General;
    info.jobName = m_views.scribelTitle ? m_views.scribelTitle->text() : std::string();
    printer.setPrintInfo(info);
    printer.setPrintFormatter(std::make_shared<SimpleTextPrintFormatter>(textView->text(), textView->font(), textView->textColor()));
    auto completion = [](PrintInteractionController&, bool completed, const std::optional<Error>& error) {
        if (!completed && error)
            platform::log(format("Print failed - domain: %@ error code %u", error->domain(), static_cast<unsigned>(error->code())));
    };
    if (auto halo = m_roles.output.printAnchor(); m_roles.window.isPad() && halo && m_views.scribelsView)
        printer.presentFromRect(
            halo->convertRectToView(halo->bounds(), m_views.scribelsView.get()), m_views.scribelsView, true, completion);
    else
        printer.presentAnimated(true, completion);
}

void DocumentEditor::copyScribel()
{
    if (!m_views.scribelContentTextView)
        return;
    Pasteboard::general().setValue(m_views.scribelContentTextView->text(), kPasteboardTypeUTF8PlainText);
    m_roles.window.showNotice("Document copied to Pasteboard. You can paste it in other Apps", 5.0);
}

void DocumentEditor::ensureOpenDocument()
{
    if (!m_views.scribelsView || m_views.scribelsView->tag() != kNoOpenDocumentTag)
        return;
    std::string kept = text();
    createNewScribelDelayed();
    if (m_views.scribelContentTextView)
        m_views.scribelContentTextView->setText(kept);
}

static void scrollToText(TextView& textView, const std::string& target)
{
    TextRange found = text::find(textView.text(), target);
    if (found.found())
        textView.scrollRangeToVisible(found);
}

void DocumentEditor::scribelContextMenuL()
{
    auto& textView = m_views.scribelContentTextView;
    if (!textView)
        return;
    std::string title = m_roles.page.currentPageTitle();
    std::string address = m_roles.page.currentPageAddress();
    ensureOpenDocument();
    textView->setText(textView->text() + format("\n %@ \n %@\n", title, address));
    refreshCounters();
    scrollToText(*textView, text::utf16Length(title) > 50 ? text::substring(title, { 0, 50 }) : title);
    m_roles.window.showNotice(kAppendedText, 5.0);
}

void DocumentEditor::scribelContextMenu()
{
    auto& textView = m_views.scribelContentTextView;
    if (!textView)
        return;
    resizeTextEditor();
    ensureOpenDocument();
    const std::string selected = m_roles.page.selectedWebText();
    textView->setText(textView->text() + format("\n %@ \n", selected));
    refreshCounters();
    scrollToText(*textView, text::utf16Length(selected) > 50 ? text::substring(selected, { 0, 40 }) : selected);
    m_roles.window.showNotice(kAppendedText, 5.0);
}

const char* DocumentEditor::previewPagePolicy()
{
    return "script-src 'none'; object-src 'none'; frame-src 'none'; form-action 'none'; base-uri 'none'";
}

std::string DocumentEditor::previewPage(const std::string& body)
{
    std::string page = pageUpToBody(body.size());
    page.append(body).append(kPageEnd);
    return page;
}

std::string DocumentEditor::markdownHTML(const std::string& text)
{
    const RenderedMarkdown rendered(text);
    std::string html;
    html.reserve(rendered.previewSize());
    rendered.appendPreviewHTML(html);
    return html;
}

void DocumentEditor::previewMarkDownHTML_webView(const std::string& text, const std::shared_ptr<WebView>& webView)
{
    m_previewWebView = webView;
    if (!m_previewMaker) {
        // The maker is the editor's own and goes with it, so its callbacks find it here.
        m_previewMaker = std::make_unique<MarkdownPreviewMaker>(
            [this](std::string page) {
                auto web = m_previewWebView.lock();
                if (!web)
                    return;
                if (web->isLoading())
                    web->stopLoading();
                web->loadHTMLString_baseURL(page, std::nullopt);
            },
            [this] { m_roles.window.showPaneNotice(3, kPreviewTooCostly, 5.0); });
    }
    m_previewMaker->make(text);
}

bool DocumentEditor::isPreviewUnderway() const
{
    return m_previewMaker && m_previewMaker->isUnderway();
}

std::string markdownPreviewPage(const std::string& text)
{
    // The HTML is written once, into the page; the preview file is written from there.
    const RenderedMarkdown rendered(text);
    std::string page = pageUpToBody(rendered.previewSize());
    const std::size_t bodyStart = page.size();
    rendered.appendPreviewHTML(page);
    const std::string_view html = std::string_view(page).substr(bodyStart);
    auto path = Folders::guardedPath(Folders::temporary(), kPreviewFileName);
    if (path.ok()) {
        // The page shows the HTML as written; reading the file back would only copy it.
        // Made again at every preview and kept by nobody: not worth waiting for the disk.
        auto written = FileManager::writeData(path.value(), html, Durability::Unsynced);
        if (!written.ok())
            platform::log("Could not write the preview: " + written.error().localizedDescription());
    }
    if (!text::isValidUTF8(html))
        page.resize(bodyStart);
    page.append(kPageEnd);
    return page;
}

void DocumentEditor::previewHTMLScribel()
{
    m_roles.window.showPaneNotice(3, "Converting your document to HTML and Web previewing it...", 3.0);
    if (m_views.scribelContentTextView)
        m_views.scribelContentTextView->resignFirstResponder();
    if (m_fullScreen)
        didPressMinimizeEditorScreen();
    m_previewing = true;
    m_roles.output.showPreviewInPaneThree(text(), title());
    resizeTextEditor();
}
