/*
 * Fetches a page's PNG and JPEG images one at a time and hands each body to a picture worker that
 * decodes it and writes it into the copy's folder. fetchNext drives the sequence, resuming from
 * each download's completion. m_writesUnderway counts the queued writes. finishWhenDone runs
 * `finished` once no download, source or write remains. Every callback holds the object weakly, so
 * dropping it ends the chain.
 */
#include "browser/ReadLaterImages.h"

#include "browser/BodyDownload.h"

#include "library/ItemFolders.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PictureDecoding.h"
#include "platform/net/URL.h"
#include "platform/net/WebAddress.h"

#include <initializer_list>

using namespace platform;

namespace {

// Returns true on the first suffix matched, checked case-sensitively.
bool endsWithOneOf(const std::string& text, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes) {
        if (text::hasSuffix(text, suffix))
            return true;
    }
    return false;
}

// Chooses the written format; any other accepted extension is stored as JPEG.
bool isPNGAddress(const std::string& address)
{
    return endsWithOneOf(address, { ".png", ".PNG" });
}

}

std::shared_ptr<ReadLaterImages> ReadLaterImages::start(
    const std::string& list, const std::string& identifier, std::function<void()> finished)
{
    // position keeps the index in the full list, so skipped entries leave gaps: with "a.gif,b.png"
    // the PNG is stored at position 1.
    std::vector<Source> sources;
    if (!list.empty()) {
        auto parts = text::components(list, ",");
        // The cap counts list entries, not accepted images, so entries beyond the 200th are never
        // examined.
        for (std::size_t i = 0; i < parts.size() && i < kMaxImages; ++i) {
            if (endsWithOneOf(parts[i], { ".png", ".jpg", ".jpeg", ".PNG", ".JPG", ".JPEG" }))
                sources.push_back({ static_cast<int>(i), parts[i] });
        }
    }
    std::shared_ptr<ReadLaterImages> images(new ReadLaterImages(identifier, std::move(sources), std::move(finished)));
    // fetchNext runs only after the shared_ptr owns the object, because weak_from_this needs an
    // owner. With no sources it goes straight to finishWhenDone, whose post delays `finished` to a
    // later turn.
    images->fetchNext();
    return images;
}

ReadLaterImages::ReadLaterImages(std::string identifier, std::vector<Source> sources, std::function<void()> finished)
    : m_identifier(std::move(identifier)),
      m_sources(std::move(sources)),
      m_finished(std::move(finished))
{
}

ReadLaterImages::~ReadLaterImages()
{
    m_finished = nullptr;
    m_download.reset();
}

void ReadLaterImages::fetchNext()
{
    std::weak_ptr<ReadLaterImages> weak = weak_from_this();
    // Addresses that fail to parse, or that are not http or https, are skipped without a download.
    while (m_next < m_sources.size()) {
        const Source source = m_sources[m_next++];
        auto url = net::parseWebAddress(source.address);
        if (!url || !url->isHTTPFamily())
            continue;
        m_download = BodyDownload::start(net::URLRequest(*url), kMaxImageBytes, [weak, source](std::optional<Data> bytes) {
            auto self = weak.lock();
            if (!self)
                return;
            if (bytes)
                self->write(source, std::move(*bytes));
            self->fetchNext();
        });
        // A null download means this source is passed over; a started one returns and resumes in
        // its callback.
        if (m_download)
            return;
    }
    // Clears the last completed download so finishWhenDone does not count it as still running.
    m_download.reset();
    finishWhenDone();
}

void ReadLaterImages::finishWhenDone()
{
    // Any of these holds the finish back; an empty m_finished means it has already run.
    if (m_download || m_next < m_sources.size() || m_writesUnderway > 0 || !m_finished)
        return;
    // Told on a later turn, never from inside start().
    RunLoop::current()->post([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || !self->m_finished)
            return;
        // Moved out before the call, so isRunning reads false during it and a second posted task
        // finds nothing to run.
        auto finished = std::move(self->m_finished);
        self->m_finished = nullptr;
        finished();
    });
}

void ReadLaterImages::write(const Source& source, Data bytes)
{
    std::weak_ptr<ReadLaterImages> weak = weak_from_this();
    // The loop is captured here so the write count is lowered on the starting loop, not on the
    // worker.
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    const bool queued = PictureDecoding::submit([weak, loop, identifier = m_identifier, source, bytes = std::move(bytes)] {
        // A copy dropped meanwhile writes nothing more.
        if (weak.expired())
            return;
        writeImage(identifier, source, bytes);
        loop->post([weak] {
            if (auto self = weak.lock()) {
                --self->m_writesUnderway;
                self->finishWhenDone();
            }
        });
    });
    // Counted only when the worker took the job; a refused submit writes nothing and does not hold
    // back the finish.
    if (queued)
        ++m_writesUnderway;
}

void ReadLaterImages::writeImage(const std::string& identifier, const Source& source, const Data& bytes)
{
    auto image = Image::decode(bytes);
    if (!image)
        return;
    const bool png = isPNGAddress(source.address);
    auto path = library::readLaterImagePath(identifier, source.position, png ? library::ImageFormat::PNG : library::ImageFormat::JPEG);
    if (!path)
        return;
    // No file is written when guardedPath yields nothing.
    auto full = Folders::guardedPath(Folders::documents(), *path);
    if (!full)
        return;
    // Re-encoded by source extension, JPEG at quality 1.0; a failed encode or write is ignored.
    auto encoded = png ? image.value()->pngData() : image.value()->jpegData(1.0);
    if (encoded)
        (void)FileManager::writeData(full.value(), encoded.value());
}
