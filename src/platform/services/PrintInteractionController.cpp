/*
 * Turns text or a picture into printed pages. SimpleTextPrintFormatter splits laid-out lines into
 * byte ranges per page, and pageCount and drawPage both recompute those ranges from the printable
 * rect. The shared controller hands itself to an installed presenter when there is something to
 * print. Otherwise it renders at once: render cleans the job name into a file name in the print
 * folder, and writePDF draws the pages inside a 36-point margin. The completion is posted to the
 * current run loop, so it always runs after presentAnimated returns.
 */
#include "platform/services/PrintInteractionController.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PDFContext.h"
#include "platform/graphics/TextMeasure.h"

#include <algorithm>
#include <filesystem>

namespace platform {

namespace {

// Applied on every side. The default 595 by 842 paper leaves a 523 by 770 printable rect.
constexpr double kMargin = 36;

}

// Text formatter ------------------------------------------------------------------------

SimpleTextPrintFormatter::SimpleTextPrintFormatter(std::string text, Font font, Color color)
    : m_text(std::move(text)),
      m_font(std::move(font)),
      m_color(color)
{
}

std::vector<std::pair<std::size_t, std::size_t>> SimpleTextPrintFormatter::pages(const Rect& printableRect) const
{
    TextLayoutOptions options;
    options.width = printableRect.width();
    auto layout = layoutText(m_text, m_font, options);
    std::vector<std::pair<std::size_t, std::size_t>> result;
    double pageTop = 0;
    std::size_t start = 0;
    for (const TextLine& line : layout.lines) {
        // The first line of a page never starts a new page, so a line taller than the printable
        // height still gets a page of its own instead of producing empty pages.
        bool first = line.start == start;
        // For example, with a printable height of 770 and a page top of 0, a line ending at y 780
        // starts a new page. pageTop moves to that line's top, so the next page is measured from
        // there.
        if (!first && line.frame.maxY() - pageTop > printableRect.height()) {
            result.emplace_back(start, line.start);
            start = line.start;
            pageTop = line.frame.minY();
        }
    }
    // The last range runs to the end of the text, so the result always holds at least one page,
    // even for empty text.
    result.emplace_back(start, m_text.size());
    return result;
}

int SimpleTextPrintFormatter::pageCount(const Rect& printableRect) const
{
    return static_cast<int>(pages(printableRect).size());
}

void SimpleTextPrintFormatter::drawPage(GraphicsContext& context, int page, const Rect& printableRect) const
{
    auto ranges = pages(printableRect);
    // A page number outside the ranges draws nothing.
    if (page < 0 || page >= static_cast<int>(ranges.size()))
        return;
    auto [from, to] = ranges[static_cast<std::size_t>(page)];
    context.saveState();
    context.setFillColor(m_color);
    // The slice is drawn from the printable rect's top-left at its full width, with a zero height.
    context.drawText(
        std::string_view(m_text).substr(from, to - from), Rect(printableRect.origin, Size { printableRect.width(), 0 }), m_font);
    context.restoreState();
}

// Controller ----------------------------------------------------------------------------

PrintInteractionController& PrintInteractionController::shared()
{
    static PrintInteractionController controller;
    return controller;
}

std::string PrintInteractionController::printFolder()
{
    // The default sits beside the documents folder. For example, /home/a/Documents gives
    // /home/a/Printed.
    return Settings::string("print.folder", std::filesystem::path(Folders::documents()).parent_path().string() + "/Printed");
}

PrintInteractionController::Presenter& PrintInteractionController::presenter()
{
    // This stays empty until setPresenter installs one, and an empty presenter means printing
    // straight to a PDF.
    static Presenter installed;
    return installed;
}

void PrintInteractionController::setPresenter(Presenter presenter)
{
    PrintInteractionController::presenter() = std::move(presenter);
}

Result<std::string> PrintInteractionController::render()
{
    if (!m_formatter && !m_item)
        return Error::withDescription("Nothing to print");
    // The job name becomes a file name: no folder separators or control characters.
    std::string name = m_printInfo.jobName;
    for (char& c : name) {
        // For example, "a/b\n" becomes "a-b-". Only the separator and bytes below 0x20 are
        // replaced.
        if (c == '/' || static_cast<unsigned char>(c) < 0x20)
            c = '-';
    }
    if (name.empty() || name == "." || name == "..")
        name = "Untitled";
    std::string folder = printFolder();
    TRY(FileManager::createDirectory(folder, Intermediates::Create));
    std::string path = TRY(Folders::guardedPath(folder, name + ".pdf"));
    TRY(writePDF(path));
    return path;
}

Result<void> PrintInteractionController::writePDF(const std::string& path)
{
    if (!m_formatter && !m_item)
        return Error::withDescription("Nothing to print");
    Rect paper(0, 0, m_paper.width, m_paper.height);
    Rect printable = paper.insetBy(kMargin, kMargin);
    auto pdf = TRY(PDFContext::create(path, paper, { m_printInfo.jobName, "Tellora", "", "" }, BaseOrientation::YDown));
    if (m_formatter) {
        // At least one page is emitted even when a formatter reports none.
        int count = std::max(1, m_formatter->pageCount(printable));
        for (int page = 0; page < count; ++page) {
            pdf->beginPage();
            m_formatter->drawPage(*pdf, page, printable);
        }
    } else {
        pdf->beginPage();
        Size size = m_item->size();
        // The image is scaled down to fit but never enlarged. For example, 1046 by 385 in a 523 by
        // 770 rect gives factor min(0.5, 2) = 0.5, so it is drawn at 523 by 192.5, centred across
        // the page and placed at the top.
        double factor = std::min(printable.width() / size.width, printable.height() / size.height);
        factor = std::min(factor, 1.0);
        Size drawn { size.width * factor, size.height * factor };
        pdf->drawImage(
            *m_item, Rect(printable.minX() + (printable.width() - drawn.width) / 2, printable.minY(), drawn.width, drawn.height));
    }
    TRY(pdf->close());
    return Ok {};
}

bool PrintInteractionController::presentAnimated(bool, Completion completion)
{
    // The presenter is used only when there is content. With nothing set, the fallback render
    // reports "Nothing to print" through the completion.
    if (presenter() && (m_formatter || m_item))
        return presenter()(*this, std::move(completion));
    auto printed = render();
    std::optional<Error> error;
    if (printed.ok())
        m_lastOutput = *printed;
    else
        error = printed.error();
    if (completion) {
        bool completed = printed.ok();
        // The call returns true even when rendering failed, and the failure reaches the caller
        // only through the completion. m_lastOutput changes only on success.
        RunLoop::current()->post([this, completion = std::move(completion), completed, error] {
            // The controller is process-wide, so it outlives the posted call.
            completion(*this, completed, error);
        });
    }
    return true;
}

bool PrintInteractionController::presentFromRect(const Rect&, const std::shared_ptr<View>&, bool animated, Completion completion)
{
    return presentAnimated(animated, std::move(completion));
}

void PrintInteractionController::dismissAnimated(bool)
{
}

}
