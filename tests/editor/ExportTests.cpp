/*
 * Covers the ways a document leaves the editor: the Markdown preview in pane 3, the PDF page
 * layout, and mail and pasteboard export. The preview tests ask for a page and spin the run loop
 * until the editor reports the work done. They then advance the clock so the headless web view
 * loads, and read the page from the web view double or from the temporary file. MailOn installs a
 * recording mail transport for one test's span, so a test can switch the device's ability to send
 * on and off. pdfPages counts page entries in a written PDF.
 */
#include "EditorFixture.h"

#include "browser/LoadFilter.h"
#include "editor/MarkdownPreviewMaker.h"
#include "editor/PDFHelper.h"
#include "editor/Sketch.h"
#include "mainscreen/Sharing.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/MailTransport.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/WebView.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;
using editortest::Editor;

namespace {

// Its constructor lets the transport send and installs it; its destructor installs null again, so
// no later test inherits this transport.
struct MailOn {
    MailOn()
    {
        transport->setCanSend(true);
        MailTransport::install(transport);
    }
    ~MailOn() { MailTransport::install(nullptr); }
    std::shared_ptr<RecordingMailTransport> transport { std::make_shared<RecordingMailTransport>() };
};

// Returns -1 when the file can't be read, else the number of "/Type /Page" entries that are not
// "/Type /Pages". The page-tree entry shares that prefix and must not be counted.
int pdfPages(const std::string& path)
{
    auto bytes = FileManager::readText(path);
    if (!bytes.ok())
        return -1;
    int pages = 0;
    // Searching again from at + 1 finds every later entry, and comparing 12 characters tells a
    // "/Pages" tree entry from a single page.
    for (std::size_t at = bytes.value().find("/Type /Page"); at != std::string::npos; at = bytes.value().find("/Type /Page", at + 1)) {
        if (bytes.value().compare(at, 12, "/Type /Pages") != 0)
            ++pages;
    }
    return pages;
}

}

TEST(MarkdownPreview, HeadingAndParagraphInPaneThreeWithoutABase)
{
    Editor editor;
    editor.text().setText("# Title\n\nSome *words*.");
    editor.document().previewHTMLScribel();
    // The page is made off the run loop, so the test spins until the editor reports it done, then
    // advances one second for the web view to load it.
    ASSERT_TRUE(testsupport::runUntil([&] { return !editor.document().isPreviewUnderway(); }));
    editor.env.time.advance(1);

    auto web = std::dynamic_pointer_cast<headless::WebViewDouble>(editor.screen.paneWebView(3));
    ASSERT_TRUE(web);
    auto request = web->request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url().absoluteString(), "about:blank") << "the page may reach no local file";
    // Pane 3's view starts halfway down the screen's height, truncated to an int.
    EXPECT_EQ(editor.screen.paneView(3)->frame().origin.y, static_cast<int>(editor.screen.view()->frame().height() / 2));

    auto html = FileManager::readText(Folders::temporary() + "/scribelpreview.html");
    ASSERT_TRUE(html.ok());
    EXPECT_NE(html.value().find("<h1>Title</h1>"), std::string::npos) << html.value();
    EXPECT_NE(html.value().find("<p>Some <em>words</em>.</p>"), std::string::npos) << html.value();

    // An empty document still writes the preview file, now empty, over the earlier page.
    editor.text().setText("");
    editor.document().previewHTMLScribel();
    ASSERT_TRUE(testsupport::runUntil([&] { return !editor.document().isPreviewUnderway(); }));
    EXPECT_EQ(FileManager::readText(Folders::temporary() + "/scribelpreview.html").value(), "");
}

// The press returns at once; a document the Markdown library takes too long over is
// given up with a notice in pane 3, and the page it would have made never loads.
TEST(MarkdownPreview, ADocumentTooCostlyToPreviewIsGivenUpWithANotice)
{
    Editor editor;
    auto web = std::dynamic_pointer_cast<headless::WebViewDouble>(editor.screen.paneWebView(3));
    ASSERT_TRUE(web);
    // Thirty thousand opening brackets take the Markdown library past the time bound, and the
    // press returns while the preview is still underway.
    editor.text().setText(std::string(30000, '['));
    editor.document().previewHTMLScribel();
    EXPECT_TRUE(editor.document().isPreviewUnderway());
    // Just past kTimeBound the give-up notice shows; the worker's late result is dropped, so the
    // loaded page never holds the brackets.
    editor.env.time.advance(MarkdownPreviewMaker::kTimeBound + 0.1);
    const auto toasts = editor.toastTexts();
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), "This document is too costly to preview: its HTML could not be made in time."),
        toasts.end());
    ASSERT_TRUE(testsupport::runUntil([&] { return !editor.document().isPreviewUnderway(); }));
    editor.env.time.advance(1);
    EXPECT_EQ(web->documentHTML().find("[[["), std::string::npos);
}

TEST(MarkdownPreview, HTMLInTheDocumentShowsAsTextAndThePageRunsNoScript)
{
    struct Case {
        const char* markdown;
        const char* absent;
        const char* present;
    };
    // Each row gives a document, a string the page must lack and one it must hold. Raw HTML is
    // escaped. Script, file, data and protocol-relative targets are removed, and such pictures
    // fall back to their alt text. Web, relative, mail and fragment addresses stay.
    const Case cases[] = {
        { "<script>alert(1)</script>", "<script>", "&lt;script&gt;" },
        { "a <img src=x onerror=alert(2)> b", "<img src=x", "&lt;img" },
        { "[link](javascript:alert(3))", "href=\"javascript:", "[link](javascript:alert(3))" },
        { "[web](https://a.test/) and [here](notes/page)", "javascript:", "<a href=\"https://a.test/\">web</a>" },
        { "[here](notes/page)", "javascript:", "<a href=\"notes/page\">here</a>" },
        { "![x](javascript:alert(4))", "src=\"javascript:", "<p>x" },
        { "![x](JavaScript:alert(5))", "<img", "<p>x" },
        { "![svg](data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=)", "src=\"data:", "<p>svg</p>" },
        { "![a](https://a.test/a.png) ![b](pictures/b.png)", "javascript:", "<img src=\"pictures/b.png\"" },
        // A ">" inside an address ends no element: the pictures after it are judged too.
        { "![a](a>b) ![x](javascript:alert(1))", "javascript:", "<img src=\"a&gt;b\"" },
        { "![a](a>b) ![f](file:///etc/passwd) ![s](data:image/svg+xml,<svg/>)", "src=\"file:", "f s" },
        { "![a](a\">b) ![x](vbscript:x)", "vbscript:", "x</p>" },
        { "[mail](mailto:a@b.test) [site](//elsewhere.test/x) [top](#top)", "href=\"//", "<a href=\"#top\">top</a>" },
    };
    // One editor serves every row, so each preview replaces the last, and the pane 3 double is
    // fetched again after each load.
    Editor editor;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.markdown);
        editor.text().setText(test.markdown);
        editor.document().previewHTMLScribel();
        ASSERT_TRUE(testsupport::runUntil([&] { return !editor.document().isPreviewUnderway(); }));
        editor.env.time.advance(1);
        auto web = std::dynamic_pointer_cast<headless::WebViewDouble>(editor.screen.paneWebView(3));
        ASSERT_TRUE(web);
        const std::string page = web->documentHTML();
        EXPECT_EQ(page.find(test.absent), std::string::npos) << page;
        EXPECT_NE(page.find(test.present), std::string::npos) << page;
        // The page's policy, in its head before any of the document, forbids scripts.
        auto policy = page.find(std::string("content=\"") + DocumentEditor::previewPagePolicy() + "\"");
        ASSERT_NE(policy, std::string::npos) << page;
        EXPECT_LT(policy, page.find("</head>"));
        // The policy string itself must hold script-src 'none', so the check fails if the policy
        // is loosened.
        EXPECT_NE(std::string(DocumentEditor::previewPagePolicy()).find("script-src 'none'"), std::string::npos);
    }
}

TEST(PDFLayout, PagesEndAtTheLastWordThatFits)
{
    PDFHelper helper;
    const std::string font = "Verdana";
    std::string text;
    for (int i = 0; i < 900; ++i)
        text += "word" + std::to_string(i) + " ";
    text += "last";
    helper.setText(text);

    // 900 numbered words at Verdana 16 make at least two pages; each call hands out one page's
    // text until the helper reports done.
    std::vector<std::string> pages;
    while (!helper.done())
        pages.push_back(helper.stringToDraw_fontSize(font, 16));
    ASSERT_GE(pages.size(), 2u);
    std::string rejoined;
    // Every page except the last measures no taller than kPageBreakHeight at the box width.
    // Rejoining with single spaces must rebuild the text exactly, which holds only when breaks
    // fall between words.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        rejoined += (i ? " " : "") + pages[i];
        if (i + 1 < pages.size()) {
            double height = measureText(pages[i], Font(font, 16), PDFHelper::kBoxWidth).height;
            EXPECT_LE(height, PDFHelper::kPageBreakHeight) << "page " << i;
        }
    }
    EXPECT_EQ(rejoined, text) << "no word is lost or repeated";
}

TEST(PDFLayout, AWordTallerThanAPageGetsAPageOfItsOwn)
{
    PDFHelper helper;
    std::string tall;
    for (int i = 0; i < 200; ++i)
        tall += "x\n";
    // The 200 lines of "x" contain no space, so they form one token taller than a page.
    helper.setText("before " + tall + " after and more");
    int calls = 0;
    // The cap of 20 calls turns a helper that never finishes into a failure instead of a hang.
    while (!helper.done() && calls < 20) {
        (void)helper.stringToDraw_fontSize("Verdana", 16);
        ++calls;
    }
    EXPECT_TRUE(helper.done());
    EXPECT_LT(calls, 20);
}

TEST(DocumentExport, MailsCarryTheSavedTextAndThePDF)
{
    MailOn mail;
    Editor editor;
    editor.closeDocument();
    // With no document open, createNewScribel makes a fresh record; its title and text are then
    // set directly, with no save.
    editor.document().createNewScribel();
    editor.document().titleField()->setText("Trip");
    editor.text().setText("Pack the tent.");

    // The text mail saves the record before the composer opens and attaches the text under the
    // title with a .txt ending.
    editor.document().emailScribel();
    auto composer = std::dynamic_pointer_cast<MailComposeViewController>(editor.screen.presentedScreen());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->message().subject, "Trip");
    ASSERT_EQ(composer->message().attachments.size(), 1u);
    EXPECT_EQ(composer->message().attachments[0].fileName, "Trip.txt");
    EXPECT_EQ(composer->message().attachments[0].mimeType, "application/plain");
    EXPECT_EQ(editor.record(editor.tag()).scribelContent, "Pack the tent.") << "the mail saves first";
    editor.screen.dismissPresentedScreen();

    // The PDF mail writes Trip.pdf into the documents folder; one short line makes a single page.
    editor.document().emailPDFScribel();
    composer = std::dynamic_pointer_cast<MailComposeViewController>(editor.screen.presentedScreen());
    ASSERT_TRUE(composer);
    ASSERT_EQ(composer->message().attachments.size(), 1u);
    EXPECT_EQ(composer->message().attachments[0].fileName, "Trip.pdf");
    EXPECT_EQ(pdfPages(Folders::documents() + "/Trip.pdf"), 1);
}

TEST(DocumentExport, TheMailFlagIsSetOnlyWhileAComposerIsUp)
{
    struct Case {
        const char* name;
        void (*mail)(testsupport::MainScreenUnderTest&);
    };
    // Each way of starting a mail is tried twice, first with sending off and then with it on.
    const Case cases[] = {
        { "text mail", [](testsupport::MainScreenUnderTest& screen) { screen.documentEditor().emailScribel(); } },
        { "PDF mail", [](testsupport::MainScreenUnderTest& screen) { screen.documentEditor().emailPDFScribel(); } },
        { "sketch mail",
            [](testsupport::MainScreenUnderTest& screen) {
                screen.sketch().email(Image::withBitmap(BitmapContext::createForImage(Size { 8, 8 }, true)->makeImage()));
            } },
    };
    MailOn mail;
    Editor editor;
    editor.document().createNewScribel();
    editor.document().titleField()->setText("Note");
    editor.text().setText("some text");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A device that cannot send mail shows nothing, and the panes keep loading.
        mail.transport->setCanSend(false);
        test.mail(editor.screen);
        EXPECT_FALSE(editor.screen.presentedScreen());
        EXPECT_FALSE(editor.screen.sharing().isEditingMail());
        // With no composer up, the load filter still lets pane 3 start an ordinary web load.
        auto& web = *editor.screen.paneWebView(3);
        EXPECT_TRUE(editor.screen.loadFilter().webView_shouldStartLoadWithRequest_navigationType(
            web, net::URLRequest(*net::URL::parse("http://site.test/")), WebViewNavigationType::Other));

        mail.transport->setCanSend(true);
        test.mail(editor.screen);
        EXPECT_TRUE(editor.screen.presentedScreen());
        EXPECT_TRUE(editor.screen.sharing().isEditingMail());
        // Closed as a person closes it: its report clears the mail flag.
        auto composer = std::dynamic_pointer_cast<MailComposeViewController>(editor.screen.presentedScreen());
        ASSERT_TRUE(composer);
        composer->cancel();
        // Six seconds let the cancelled composer finish going away before the next row begins.
        editor.env.time.advance(6.0);
    }
}

TEST(DocumentExport, EmptyDocumentIsNotMailedAndCopyFillsThePasteboard)
{
    MailOn mail;
    Editor editor;
    editor.closeDocument();
    // After closeDocument the text is empty, so neither mail presents a composer even though the
    // transport can send.
    editor.document().emailScribel();
    editor.document().emailPDFScribel();
    EXPECT_FALSE(editor.screen.presentedScreen());

    editor.text().setText("clip me");
    editor.document().copyScribel();
    EXPECT_EQ(Pasteboard::general().string(), "clip me");
}

TEST(DocumentExport, AppendingFromAReadLaterCopyLeavesTheAddressEmpty)
{
    Editor editor;
    editor.closeDocument();
    // A read-later copy from a local file is shown in pane 1. Appending it opens a document
    // holding the title, padded with spaces and newlines, and the slot between the last newlines
    // where an address would go stays empty.
    editor.screen.showReaderCopyInPane(1, "Saved page", "file:///docs/.lumorande_docs/x/readLaterHTML.html");
    editor.document().scribelContextMenuL();
    EXPECT_NE(editor.tag(), DocumentEditor::kNoOpenDocumentTag);
    EXPECT_EQ(editor.text().text(), "\n Saved page \n \n");
}
