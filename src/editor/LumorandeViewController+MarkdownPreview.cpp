// The document's Markdown shown as HTML in pane 3. The HTML goes through the file
// "scribelpreview.html" in the temporary folder (replaced atomically at every preview) and
// is loaded as a string without a base address, so the page can reach no local file and
// its relative links resolve against nothing.
//
// A document may hold text from anywhere (pasted pages, imported files), so the preview
// shows it as text: HTML written into the document is not passed through, links keep
// only web and relative addresses, and the page the preview loads runs no script of its
// own (its content security policy forbids them; the application's own scripts still
// reach it).

#include "mainscreen/LumorandeViewController.h"

#include "browser/PaneControls.h"

#include "editor/MarkdownPreviewPage.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <mkdio.h>
}

using namespace platform;

namespace {

constexpr const char* kPreviewFileName = "scribelpreview.html";
// No raw HTML, no link whose address is neither a web nor a relative one, no
// pseudo-protocols.
constexpr int kMarkdownFlags = MKD_NOHTML | MKD_SAFELINK | MKD_NO_EXT;

}

const char* LumorandeViewController::previewPagePolicy()
{
    return "script-src 'none'; object-src 'none'; frame-src 'none'; form-action 'none'; base-uri 'none'";
}

std::string LumorandeViewController::previewPage(const std::string& body)
{
    return std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"")
        + previewPagePolicy() + "\"></head><body>" + body + "</body></html>";
}

std::string LumorandeViewController::markdownHTML(const std::string& text)
{
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    if (!out)
        return {};
    if (MMIOT* document = mkd_string(text.data(), static_cast<int>(text.size()), kMarkdownFlags))
        markdown(document, out, kMarkdownFlags); // releases the document
    std::fclose(out);
    std::string html = buffer ? std::string(buffer, size) : std::string();
    std::free(buffer);
    return html;
}

void LumorandeViewController::previewMarkDownHTML_webView(const std::string& text, WebView& webView)
{
    if (webView.isLoading())
        webView.stopLoading();
    webView.loadHTMLString_baseURL(markdownPreviewPage(text), std::nullopt);
}

std::string markdownPreviewPage(const std::string& text)
{
    std::string html = LumorandeViewController::markdownHTML(text);
    auto path = Folders::guardedPath(Folders::temporary(), kPreviewFileName);
    if (path.ok()) {
        auto written = FileManager::writeData(path.value(), html);
        if (written.ok()) {
            auto back = FileManager::readText(path.value());
            html = back.ok() ? back.value() : std::string();
        } else {
            platform::log("Could not write the preview: " + written.error().localizedDescription());
        }
    }
    if (!text::isValidUTF8(html))
        html.clear();
    return LumorandeViewController::previewPage(html);
}

void LumorandeViewController::previewHTMLScribel()
{
    popupToastNotification_desc_displaytime(browser::paneNoticeTitle(3), "Converting your document to HTML and Web previewing it...", 3.0);
    if (editor.scribelContentTextView)
        editor.scribelContentTextView->resignFirstResponder();
    if (editor.isEditorFullScreen)
        didPressMinimizeEditorScreen();
    editor.isPreviewingScribel = true;
    PaneState* third = pane(3);
    third->isReadable = true;
    if (third->browserView && third->browserView->isHidden())
        toggleBrowserView(3);
    if (third->browserView && view()) {
        Rect frame = third->browserView->frame();
        frame.origin.y = static_cast<int>(view()->frame().height() / 2);
        third->browserView->setFrame(frame);
    }
    if (third->webView)
        previewMarkDownHTML_webView(editor.scribelContentTextView ? editor.scribelContentTextView->text() : std::string(), *third->webView);
    if (third->title && editor.scribelTitle)
        third->title->setText(editor.scribelTitle->text());
    resizeWebViews();
    resizeTextEditor();
    if (third->webView)
        third->webView->setHidden(false);
}
