#pragma once

// ReadLaterImages: brings the images of a read-later copy into its item folder. The image
// list is the page's, so it is outside data: only sources ending in a PNG or JPEG
// extension are fetched, at most kMaxImages of them, each within kMaxImageBytes, and a
// file is named by the image's place in the list alone. The images are downloaded one
// after another without holding up the run loop that starts them; each is decoded and
// written (atomically) on a picture worker (PictureDecoding), and `finished` runs on the starting
// run loop once the last one is done with, whether it came or not. Dropping the object
// stops what is still to come and `finished` never runs.

#include "platform/foundation/Value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BodyDownload;

class ReadLaterImages final : public std::enable_shared_from_this<ReadLaterImages> {
public:
    static constexpr std::size_t kMaxImages = 200;
    static constexpr std::size_t kMaxImageBytes = 20 * 1024 * 1024;

    // `list` holds the sources separated by ","; `identifier` names the copy's folder.
    static std::shared_ptr<ReadLaterImages> start(const std::string& list, const std::string& identifier, std::function<void()> finished);
    ~ReadLaterImages();
    ReadLaterImages(const ReadLaterImages&) = delete;
    ReadLaterImages& operator=(const ReadLaterImages&) = delete;

    // Until `finished` has run.
    bool isRunning() const { return static_cast<bool>(m_finished); }

private:
    struct Source {
        int position;
        std::string address;
    };
    ReadLaterImages(std::string identifier, std::vector<Source> sources, std::function<void()> finished);
    void fetchNext();
    void write(const Source& source, platform::Data bytes);
    static void writeImage(const std::string& identifier, const Source& source, const platform::Data& bytes);
    void finishWhenDone();

    std::string m_identifier;
    std::vector<Source> m_sources;
    std::size_t m_next { 0 };
    std::function<void()> m_finished;
    std::shared_ptr<BodyDownload> m_download;
    int m_writesUnderway { 0 };
};
