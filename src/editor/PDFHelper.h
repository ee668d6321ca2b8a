#pragma once

// PDFHelper: lays a document out on A4 pages for the PDF mail. The title heads the first
// page; the text follows in a 435 x 682 point box on every page, cut into pages at spaces
// so that each page but the last ends with the last word that keeps it at most 600
// points high. Made for one export and dropped after it.

#include "platform/foundation/Result.h"
#include "platform/graphics/Color.h"

#include <string>
#include <vector>

class PDFHelper {
public:
    static constexpr double kPageWidth = 595;
    static constexpr double kPageHeight = 842;
    static constexpr double kBoxWidth = 435;
    static constexpr double kBoxHeight = 682;
    static constexpr double kPageBreakHeight = 600;

    // Writes the PDF at `path`; the file appears whole or not at all.
    platform::Result<void> createPDF_docName_withContent_forSize_andFont_andColor(const std::string& path, const std::string& title,
        const std::string& text, int size, const std::string& fontName, const platform::Color& color);
    // The next page's text, taken off the text still to lay out.
    std::string stringToDraw_fontSize(const std::string& fontName, int size);

    bool done() const { return m_done; }
    // The text still to lay out.
    const std::string& remainingText() const { return m_remaining; }
    void setText(const std::string& text);

private:
    std::string m_remaining;
    std::vector<std::string> m_textArray;
    bool m_done { false };
};
