/*
 * Lays text out over PDF pages by splitting it at single spaces and measuring growing runs of
 * words. setText loads the words. Each stringToDraw_fontSize call removes one page's words from
 * m_textArray and rebuilds m_remaining from what is left. createPDF draws the title and then loops
 * on pages until m_done, which is set once no words remain.
 */
#include "editor/PDFHelper.h"

#include "platform/foundation/Log.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/PDFContext.h"
#include "platform/graphics/TextMeasure.h"

using namespace platform;

namespace {

// Each space splits, so runs of spaces give empty words and empty text gives one empty word: "a
// b" gives {"a", "", "b"}. joinWords puts them back exactly.
std::vector<std::string> splitAtSpaces(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (true) {
        std::size_t space = text.find(' ', start);
        words.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos)
            return words;
        start = space + 1;
    }
}

std::string joinWords(const std::vector<std::string>& words, std::size_t from, std::size_t to)
{
    std::string joined;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from)
            joined += ' ';
        joined += words[i];
    }
    return joined;
}

}

void PDFHelper::setText(const std::string& text)
{
    m_remaining = text;
    m_textArray = splitAtSpaces(text);
    m_done = false;
}

std::string PDFHelper::stringToDraw_fontSize(const std::string& fontName, int size)
{
    Font font(fontName, size);
    // If all the remaining text fits the box height at the box width, it becomes the last page in
    // one go.
    if (measureText(m_remaining, font, kBoxWidth).height <= kBoxHeight || m_textArray.empty()) {
        m_done = true;
        std::string page = m_remaining;
        m_remaining.clear();
        m_textArray.clear();
        // The result is never an empty string; an empty rest comes back as one space.
        return page.empty() ? " " : page;
    }

    const std::size_t n = m_textArray.size();
    std::size_t count = 1;
    std::string page = m_textArray[0];
    while (count < n) {
        // This measures the words gathered so far, before the next one is added.
        double height = measureText(page, font, Size(kBoxWidth, kBoxHeight)).height;
        if (count == n - 1)
            break;
        if (height > kPageBreakHeight) {
            // A single word taller than a page keeps its page (the box clips it); taking
            // it back would leave the page empty and the text would never shrink.
            if (count > 1) {
                platform::log("temp: " + page);
                // Example: the page reaches 610 points with four words, so the fourth goes back
                // and the page keeps three.
                --count;
                page = joinWords(m_textArray, 0, count);
            }
            break;
        }
        // At the box height the page stops with the word just added still on it.
        if (height >= kBoxHeight)
            break;
        page += ' ';
        page += m_textArray[count];
        ++count;
    }

    // Taken words leave the list, and the remaining text is rebuilt from the words that are left.
    m_textArray.erase(m_textArray.begin(), m_textArray.begin() + static_cast<std::ptrdiff_t>(count));
    if (m_textArray.empty()) {
        m_remaining.clear();
        m_done = true;
    } else {
        m_remaining = joinWords(m_textArray, 0, m_textArray.size());
    }
    return page.empty() ? " " : page;
}

Result<void> PDFHelper::createPDF_docName_withContent_forSize_andFont_andColor(
    const std::string& path, const std::string& title, const std::string& text, int size, const std::string& fontName, const Color& color)
{
    setText(text);
    PDFInfo info;
    info.title = title;
    info.creator = "Tellora App";
    // With y pointing down, the title's y of 50 and the body's y of 80 are measured from the top
    // of the page.
    auto created = PDFContext::create(path, Rect(0, 0, kPageWidth, kPageHeight), info, BaseOrientation::YDown);
    if (!created.ok())
        return created.error();
    auto& context = *created.value();
    Font font(fontName, size);
    context.beginPage();
    context.setFillColor(color);
    context.drawText(title, Rect(80, 50, kBoxWidth, kBoxHeight), font);
    while (true) {
        // The loop draws while text remains, and ends the page before checking m_done, so the last
        // drawn page is always closed.
        if (!m_remaining.empty() || !m_done)
            context.drawText(stringToDraw_fontSize(fontName, size), Rect(80, 80, kBoxWidth, kBoxHeight), font);
        context.endPage();
        if (m_done)
            break;
        context.beginPage();
        context.setFillColor(color);
    }
    // The close result is the function's result.
    return context.close();
}
