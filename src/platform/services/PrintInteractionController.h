#pragma once

// Printing. The shared print controller takes print information (output type, job name)
// and either a formatter that lays out pages or a picture, and presents the print panel.
// In the window the desktop backend installs a presenter that shows the desktop's print
// dialog and prints the pages on the printer chosen there. Without one (headless runs and
// tests) presenting prints at once: the pages are rendered into a PDF file named after the
// job in the print folder (the setting "print.folder", or Printed next to the documents
// folder). Either way the completion reports completed, or not completed (with the error
// when something failed rather than being cancelled), on the run loop.

#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class GraphicsContext;
class Image;
class View;

enum class PrintOutputType { General = 0, Photo = 1, Grayscale = 2 };

struct PrintInfo {
    PrintOutputType outputType { PrintOutputType::General };
    std::string jobName;
};

// Lays out content on pages of a given printable rect (in page points, y down).
class PrintFormatter {
public:
    virtual ~PrintFormatter() = default;
    virtual int pageCount(const Rect& printableRect) const = 0;
    virtual void drawPage(GraphicsContext& context, int page, const Rect& printableRect) const = 0;
};

// Plain text in one font and colour, wrapped to the printable width and broken into pages
// between lines.
class SimpleTextPrintFormatter final : public PrintFormatter {
public:
    SimpleTextPrintFormatter(std::string text, Font font, Color color = Color::black());
    int pageCount(const Rect& printableRect) const override;
    void drawPage(GraphicsContext& context, int page, const Rect& printableRect) const override;
    const std::string& text() const { return m_text; }

private:
    // Byte ranges of the text, one per page.
    std::vector<std::pair<std::size_t, std::size_t>> pages(const Rect& printableRect) const;

    std::string m_text;
    Font m_font;
    Color m_color;
};

class PrintInteractionController {
public:
    using Completion = std::function<void(PrintInteractionController&, bool completed, const std::optional<Error>& error)>;

    static PrintInteractionController& shared();
    static bool isPrintingAvailable() { return true; }

    const PrintInfo& printInfo() const { return m_printInfo; }
    void setPrintInfo(PrintInfo info) { m_printInfo = std::move(info); }
    const std::shared_ptr<PrintFormatter>& printFormatter() const { return m_formatter; }
    void setPrintFormatter(std::shared_ptr<PrintFormatter> formatter) { m_formatter = std::move(formatter); }
    const std::shared_ptr<const Image>& printingItem() const { return m_item; }
    void setPrintingItem(std::shared_ptr<const Image> item) { m_item = std::move(item); }
    // The page size (A4 by default) and the margin round the printable rect.
    void setPaperSize(Size size) { m_paper = size; }
    Size paperSize() const { return m_paper; }

    bool presentAnimated(bool animated, Completion completion);
    bool presentFromRect(const Rect& rect, const std::shared_ptr<View>& view, bool animated, Completion completion);
    void dismissAnimated(bool animated);

    // Shows a print dialog for the controller and calls the completion when it is done;
    // answers whether it could be shown.
    using Presenter = std::function<bool(PrintInteractionController&, Completion)>;
    static void setPresenter(Presenter presenter);
    // The pages as a PDF file at `path` (the presenter's print job).
    Result<void> writePDF(const std::string& path);

    // Where the last print went.
    const std::string& lastOutputPath() const { return m_lastOutput; }
    static std::string printFolder();

private:
    Result<std::string> render();
    static Presenter& presenter();

    PrintInfo m_printInfo;
    std::shared_ptr<PrintFormatter> m_formatter;
    std::shared_ptr<const Image> m_item;
    Size m_paper { 595, 842 };
    std::string m_lastOutput;
};

}
