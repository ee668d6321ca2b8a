#pragma once

// A PDF context writing a file: a media box, document information (Title, Creator,
// Author, Subject) and pages, drawn with everything GraphicsContext offers, text included.
// The file appears whole when close() succeeds: pages are written to a temporary file
// beside it, renamed into place at the end, and removed if the context is dropped unclosed
// or fails.
//
// Coordinates are y-up in points with the origin at the bottom left of the page, as the
// original's PDF contexts had them, unless the context is made y-down (the convention of
// the original's UI-level PDF drawing).

#include "platform/foundation/Result.h"
#include "platform/graphics/GraphicsContext.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

struct PDFInfo {
    std::string title;
    std::string creator;
    std::string author;
    std::string subject;
};

class PDFContext final : public GraphicsContext {
public:
    static Result<std::unique_ptr<PDFContext>> create(
        const std::string& path, const Rect& mediaBox, const PDFInfo& info, BaseOrientation orientation = BaseOrientation::YUp);
    ~PDFContext() override;

    // Starts a page (ending the open one), with its own media box when given. The graphics
    // state starts afresh on every page.
    void beginPage(std::optional<Rect> mediaBox = std::nullopt);
    void endPage();
    int pageCount() const { return m_pageCount; }
    // Ends the open page and writes the file.
    Result<void> close();

private:
    struct Output;
    PDFContext(std::unique_ptr<Impl> impl, std::unique_ptr<Output> output, Rect mediaBox);

    std::unique_ptr<Output> m_output;
    Rect m_mediaBox;
    bool m_pageOpen { false };
    bool m_closed { false };
    int m_pageCount { 0 };
};

}
