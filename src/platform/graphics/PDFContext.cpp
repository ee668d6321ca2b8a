/*
 * Writes a PDF without leaving a partial file at the target path. create() makes a uniquely named
 * temporary file beside the target and opens a cairo PDF surface that streams into it through
 * writeToFile. beginPage() and endPage() bracket each page on that surface, and close() finishes
 * the surface, flushes and syncs the file, then renames it over the target. The Output object owns
 * the stream and the temporary name, so on any early failure or unclosed drop its destructor
 * removes that file.
 */
#include "platform/graphics/PDFContext.h"

#include "platform/graphics/GraphicsContextImpl.h"

#include <cairo-pdf.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace platform {

using namespace cairosupport;

// Owns the open stream and the temporary file. temporaryPath is emptied only after a successful
// rename, so in every other case destruction unlinks the temporary file.
struct PDFContext::Output {
    std::string path;
    std::string temporaryPath;
    std::FILE* file { nullptr };
    bool writeFailed { false };

    ~Output()
    {
        if (file)
            std::fclose(file);
        if (!temporaryPath.empty())
            ::unlink(temporaryPath.c_str());
    }
};

namespace {

// Cairo's write callback, with the FILE* as closure. A short write returns
// CAIRO_STATUS_WRITE_ERROR, which cairo keeps as the surface status and close() then reports.
cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length)
{
    auto* output = static_cast<std::FILE*>(closure);
    if (std::fwrite(data, 1, length, output) != length)
        return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
}

}

Result<std::unique_ptr<PDFContext>> PDFContext::create(
    const std::string& path, const Rect& mediaBox, const PDFInfo& info, BaseOrientation orientation)
{
    Rect box = mediaBox.standardized();
    if (box.isEmpty())
        return Error::withDescription("A PDF page needs a non-empty media box");
    auto output = std::make_unique<Output>();
    output->path = path;
    // mkstemp replaces the six X characters and creates the file in the target's own directory, so
    // the final rename stays within one filesystem.
    std::string pattern = path + ".XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return Error::fromErrno("Cannot create " + path, errno);
    // Recorded at once, so every later early return unlinks the temporary file through Output's
    // destructor.
    output->temporaryPath = pattern;
    output->file = ::fdopen(fd, "wb");
    // Until fdopen succeeds no FILE owns the descriptor, so it is closed by hand here.
    if (!output->file) {
        ::close(fd);
        return Error::fromErrno("Cannot open " + path, errno);
    }
    SurfacePtr surface(cairo_pdf_surface_create_for_stream(writeToFile, output->file, box.width(), box.height()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return Error::withDescription(std::string("Cannot start a PDF: ") + cairo_status_to_string(cairo_surface_status(surface.get())));
    if (!info.title.empty())
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, info.title.c_str());
    if (!info.creator.empty())
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, info.creator.c_str());
    if (!info.author.empty())
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, info.author.c_str());
    if (!info.subject.empty())
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT, info.subject.c_str());
    auto impl = std::make_unique<Impl>(std::move(surface), orientation, box.size, 1);
    return std::unique_ptr<PDFContext>(new PDFContext(std::move(impl), std::move(output), box));
}

PDFContext::PDFContext(std::unique_ptr<Impl> impl, std::unique_ptr<Output> output, Rect mediaBox)
    : GraphicsContext(std::move(impl)),
      m_output(std::move(output)),
      m_mediaBox(mediaBox)
{
}

PDFContext::~PDFContext()
{
    // Dropped without close(): finish cairo's output into the temporary file, which the
    // Output then removes, so no half-written PDF is left behind.
    if (!m_closed)
        cairo_surface_finish(impl().surface.get());
}

void PDFContext::beginPage(std::optional<Rect> mediaBox)
{
    if (m_closed)
        return;
    if (m_pageOpen)
        endPage();
    // An absent or empty box falls back to the media box given to create().
    Rect box = mediaBox ? mediaBox->standardized() : m_mediaBox;
    if (box.isEmpty())
        box = m_mediaBox;
    // The new page's size is set before anything is drawn on it, and reset() starts the page with
    // fresh graphics state.
    cairo_pdf_surface_set_size(impl().surface.get(), box.width(), box.height());
    impl().size = box.size;
    impl().reset();
    m_pageOpen = true;
    ++m_pageCount;
}

void PDFContext::endPage()
{
    if (!m_pageOpen || m_closed)
        return;
    cairo_show_page(impl().cr.get());
    m_pageOpen = false;
}

Result<void> PDFContext::close()
{
    if (m_closed)
        return Error::withDescription("The PDF is already closed");
    if (m_pageOpen)
        endPage();
    // Marked closed before finishing, so a failed close is not retried and the destructor does not
    // finish the surface a second time.
    m_closed = true;
    cairo_surface_t* surface = impl().surface.get();
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return Error::withDescription(std::string("Cannot write the PDF: ") + cairo_status_to_string(status));
    std::FILE* file = m_output->file;
    m_output->file = nullptr;
    // fflush and fsync put the data on disk before the rename makes it visible. errno is saved
    // because fclose may overwrite it.
    bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    int savedErrno = errno;
    if (std::fclose(file) != 0 || !flushed)
        return Error::fromErrno("Cannot write " + m_output->path, savedErrno ? savedErrno : errno);
    if (std::rename(m_output->temporaryPath.c_str(), m_output->path.c_str()) != 0)
        return Error::fromErrno("Cannot write " + m_output->path, errno);
    // The temporary name is now the target, so clearing it keeps Output's destructor from
    // unlinking anything.
    m_output->temporaryPath.clear();
    return Ok {};
}

}
