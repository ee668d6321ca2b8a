#pragma once

// LibraryRecording: turns what the user looks at into a new library record: the current
// pane's page as a bookmark or feed, the open document as a document record, or, while
// the session is being saved, all three panes and the document as "Last Session". Each
// record gets a new identifier, its item folder and an icon picture "thumbnail.png" in
// that folder, and a record added while the program runs gets its icon in its launcher
// row. What it needs of the rest of the screen comes through the roles of
// LibraryRecordingRoles.h.
//
// The site's icon in the corner of a page's picture is fetched without holding up the
// run loop: the record and its picture are stored at once, and the picture is drawn and
// stored again with the site's icon when that arrives. Nothing is fetched or drawn once
// the feature is gone.

#include "mainscreen/LibraryRecordingRoles.h"
#include "screen/ScreenDevice.h"
#include "screen/ScreenPanes.h"

#include "platform/graphics/Geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BodyDownload;
class Launcher;
struct LumoItem;

namespace platform {
class Image;
class View;
}

class LibraryRecording {
public:
    using PictureArrived = std::function<void(std::shared_ptr<platform::Image>)>;

    LibraryRecording(ScreenPanes& panes, const ScreenDevice& device, const LibraryRecordingRoles& roles, Launcher& launcher);
    ~LibraryRecording();
    LibraryRecording(const LibraryRecording&) = delete;
    LibraryRecording& operator=(const LibraryRecording&) = delete;

    // Records the screen in the named table; any other table name stores nothing. The
    // read-later table only prepares the pane and hands over to the read-later copy.
    void updateLumorandeDB(const std::string& table);
    // The page's visit as history, which the library keeps nothing of.
    void updateHistory();

    // The icon picture of a view: the capture of its working area (the document's paper
    // for the document window) in the icon frame. It comes back at once without the
    // site's icon; when a favicon host is given and the site gives an icon,
    // `withFavicon` later gets the same picture with that icon in its corner.
    std::shared_ptr<platform::Image> getThumbnailImg_faviconURL(
        platform::View& view, bool isDocument, const std::string& faviconHost, PictureArrived withFavicon = {});
    // The icon picture of the panes for a record's icon: when the site's icon arrives, the
    // record's stored picture (if it still has one) and its icon in the table's row are
    // drawn again with it.
    std::shared_ptr<platform::Image> recordIconPicture(
        platform::View& view, const std::string& faviconHost, const std::string& identifier, const std::string& table);

    // Writes the image as PNG at a path relative to the documents folder; false (and a
    // log line) when it cannot.
    static bool saveImageBackup_name(const platform::Image& image, const std::string& relativePath);

    // A record added while the program runs: its row is rebuilt and, for a web record on
    // the tablet, the launcher comes up for a moment to show it.
    void showNewRecordIcon(const std::string& table, bool isDocument);

private:
    platform::Size thumbnailCaptureSize(platform::Size frame) const;
    std::shared_ptr<platform::Image> composeIconPicture(
        const std::shared_ptr<platform::Image>& picture, bool isDocument, double pictureTop, const platform::Image* favicon) const;
    void fetchFavicon(const std::string& host, std::function<void(std::shared_ptr<platform::Image>)> arrived);
    void dropFinishedFetches();
    void revealNewestIcon(const std::string& table);
    void showIconPicture(const std::string& table, const std::string& identifier, const std::shared_ptr<platform::Image>& picture);

    void quietPanes();
    bool nameRecord(bool isSession, bool isDocument, LumoItem& item, std::string& faviconHost);
    void describeScreen(bool isSession, LumoItem& item);
    void startReadLaterCopy();
    void describeOpenDocument(std::int32_t count, LumoItem& item);
    void saveRecordIcon(const std::string& identifier, const std::string& table, bool isDocument, const std::string& faviconHost);

    ScreenPanes& m_panes;
    const ScreenDevice& m_device;
    LibraryRecordingRoles m_roles;
    Launcher& m_launcher;
    // The site icons being fetched; dropping one cancels it.
    std::vector<std::shared_ptr<BodyDownload>> m_faviconFetches;
    // Lives as long as this feature: a site icon decoded on a worker is dropped once it is gone.
    std::shared_ptr<const int> m_lifetime { std::make_shared<const int>(0) };
};
