#pragma once

// ReadingList: what the panes offer for reading a page rather than browsing it. A feed
// page lists a feed's entries, each leading to its article in the neighbouring pane;
// reader mode cleans a page into its article, which a pane may then translate or read
// aloud; a read-later copy keeps a page (or a PDF) in the library with its own folder.
// What it needs of the rest of the screen comes through ReadingListHost. Main thread only.

#include "browser/LoadFilterRoles.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BodyDownload;
class DbManager;
class FileHelper;
class FPFeedParser;
class InPageScripts;
class ReadLaterImages;
struct PaneState;
struct FPFeedInfo;
struct FPFeedItem;
struct FPFeedParserDelegate;
struct LumoItem;

namespace platform {
class ActionRegistry;
class Button;
class Error;
class Image;
}

class ReadingListHost {
public:
    virtual ~ReadingListHost() = default;

    // Panes are numbered 1 to 3; null for another number.
    virtual PaneState* pane(int number) = 0;
    virtual int currentPane() const = 0;
    virtual bool isDeviceConnected() const = 0;
    // Offline, the person is told instead of a feed or copy starting.
    virtual void noNetworkAlert() = 0;
    // A brief notice; a screen without notices shows nothing.
    virtual void notify(const std::string& /*title*/, const std::string& /*text*/, double /*seconds*/) { }
    // The keyboard of a document being edited goes away before a pane changes its page.
    virtual void endDocumentTyping() { }
    virtual bool isDocumentMaximized() const { return false; }
    // The tag of the document open beside the panes; 0 for none.
    virtual long openDocumentTag() const { return 0; }
    virtual std::string readAloudLanguage() const = 0;

    // The browser bar's buttons; null where the interface has none.
    virtual std::shared_ptr<platform::Button> readerButton() { return nullptr; }
    virtual std::shared_ptr<platform::Button> feedButton() { return nullptr; }
    virtual std::shared_ptr<platform::Button> readAloudButton() { return nullptr; }
    virtual void animateButton(platform::Button& /*button*/) { }
    virtual void readAloudPaneThree() = 0;
    // The pane takes the reader script's report of `number` once (PageCommandGate.h).
    virtual void awaitReaderCompletion(int pane, int number) = 0;

    // The pane's address joins its history; a screen without history keeps none.
    virtual void addCurrentURLToHistory(int /*pane*/) { }
    virtual void reloadPane(int pane) = 0;
    // The panes' pages are laid out again.
    virtual void resizeWebViews() { }
    virtual double availableHeight() const = 0;
    virtual std::array<double, 3> paneOrigins() = 0;
    virtual void setPaneOrigins(const std::array<double, 3>& origins) = 0;
    // The pane is placed whole on the screen for its picture.
    virtual void layOutPanesForCapture(int /*pane*/) { }
    // After a copy: the panes' web views report to the screen again, the curtain lifts and
    // the toolbar comes back (late enough that a tap meant for the copy does not reach it).
    virtual void reattachWebViews() { }
    virtual void hideFrontalWhiteCortain() { }
    virtual void enableBrowsersMainToolBar() { }

    // The library.
    virtual DbManager* dbManager() = 0;
    virtual FileHelper* fileHelper() = 0;
    // The panes' picture for the record's icon; null when there is none. The site's icon
    // is drawn into the record's stored picture when it arrives.
    virtual std::shared_ptr<platform::Image> pagePicture(const std::string& /*faviconHost*/, const std::string& /*identifier*/)
    {
        return nullptr;
    }
    virtual bool saveImageBackup_name(const platform::Image& image, const std::string& relativePath) = 0;
    // The launcher shows the new record's icon; a screen without a launcher shows none.
    virtual void showNewRecordIcon(const std::string& /*table*/) { }
    virtual void openLibraryRecordInPane(const LumoItem& record, int pane) = 0;
};

// The reading list keeps each pane's feed and reader mode, and plays that part for the load
// filter itself.
class ReadingList final : public std::enable_shared_from_this<ReadingList>, public LoadFilterFeeds {
public:
    ReadingList(ReadingListHost& host, const InPageScripts& scripts);
    ~ReadingList();
    ReadingList(const ReadingList&) = delete;
    ReadingList& operator=(const ReadingList&) = delete;

    // The actions the interface's controls name: the reader and feed buttons, the
    // read-later downloads and the text zoom of each pane.
    void registerActions(platform::ActionRegistry& registry);

    // Feed pages: the pane's feed is read and its entries become the pane's page.
    void readRSS(int pane) override;
    void readRSS1() { readRSS(1); }
    void readRSS2() { readRSS(2); }
    void readRSS3() { readRSS(3); }
    // The browser bar's feed button: the current pane's feed.
    void loadRSS();
    void feedParserDidStart(FPFeedParser& parser);
    void feedParser_didParseFeedInfo(FPFeedParser& parser, const FPFeedInfo& info);
    void feedParser_didParseFeedItem(FPFeedParser& parser, const FPFeedItem& item);
    void feedParser_didFailWithError(FPFeedParser& parser, const platform::Error& error);
    void feedParserDidFinish(FPFeedParser& parser);
    // The page a pane shows for a feed's entries.
    static std::string feedPageHTML(
        int pane, const std::string& feedTitle, const std::vector<std::shared_ptr<const FPFeedItem>>& items, const std::string& theme);
    // While the pane's feed is being read, and the entries it gave so far.
    bool isReadingFeed(int pane) const;
    std::size_t feedEntriesSoFar(int pane) const;
    // The pane's feed parser while it reads, the entries it gave and the feed's title
    // (nothing for a number that is no pane), and the theme the feed pages carry.
    const FPFeedParser* feedParser(int pane) const;
    const std::vector<std::shared_ptr<const FPFeedItem>>& RSSitems(int pane) const;
    const std::string& RSStitle(int pane) const;
    const std::string& RSSHTMLtheme() const { return m_RSSHTMLtheme; }
    // The pane shows its feed's page (feed mode); a page of its own loading ends it.
    bool isRSSActivated(int pane) const override;
    void setRSSActivated(int pane, bool activated) override;
    // The address of the feed the pane's page offers, or of the feed it shows.
    std::string RSSfeeds(int pane) const override;
    void setRSSfeeds(int pane, const std::string& address) override;

    // Reader mode: clean the pane's page, then translate it (panes 1 and 2) or read it
    // aloud (pane 3); or clean it and keep it.
    enum class ReaderFollowUp { Keep, TranslateOrReadAloud };
    void readerWebsite(int pane, ReaderFollowUp followUp);
    void readerWebsite1(bool thenRead) { readerWebsite(1, followUpOf(thenRead)); }
    void readerWebsite2(bool thenRead) { readerWebsite(2, followUpOf(thenRead)); }
    void readerWebsite3(bool thenRead) { readerWebsite(3, followUpOf(thenRead)); }
    enum class ReaderZoom { In, Out };
    void readerZoom(int pane, ReaderZoom zoom);
    void readerZoomIn1() { readerZoom(1, ReaderZoom::In); }
    void readerZoomIn2() { readerZoom(2, ReaderZoom::In); }
    void readerZoomIn3() { readerZoom(3, ReaderZoom::In); }
    void readerZoomOut1() { readerZoom(1, ReaderZoom::Out); }
    void readerZoomOut2() { readerZoom(2, ReaderZoom::Out); }
    void readerZoomOut3() { readerZoom(3, ReaderZoom::Out); }

    // Read-later copies: the pane gets ready for its picture (offline: the no-network
    // notice and no copy) and is copied a second later; the copy itself; the copy queued
    // on the main run loop, where the panes live.
    void downloadReadLater(int pane);
    void downloadReadLater1() { downloadReadLater(1); }
    void downloadReadLater2() { downloadReadLater(2); }
    void downloadReadLater3() { downloadReadLater(3); }
    void saveReadLaterOffline(int pane);
    void saveReadLaterOfflineOperation(int pane);
    // Brings an HTML copy's images into its folder (the image list, the identifier and the
    // pane number as text); the pane shows the copy again once they are in.
    void downloadImages(const std::vector<std::string>& arguments);
    // Copies whose page markup, PDF or images are still on their way.
    std::size_t copiesUnderWay() const;
    // Cleared when the pane gets ready for a copy; every pane starts with it set. Nothing
    // reads it or sets it again yet.
    bool isDownloadingArticleDone(int pane) const;

    // Whether the pane shows its page in reader mode, or a read-later copy; a new page in
    // the pane is not.
    bool isReaderActivated(int pane) const override;
    void setReaderActivated(int pane, bool activated) override;

private:
    static ReaderFollowUp followUpOf(bool thenRead) { return thenRead ? ReaderFollowUp::TranslateOrReadAloud : ReaderFollowUp::Keep; }
    int paneOfParser(const FPFeedParser& parser) const;
    // The copy's files are complete: its record and icon are stored, and an HTML copy
    // (given its image list) opens from its files in the pane.
    void finishReadLaterCopy(LumoItem record, int pane, const std::optional<std::string>& imageList);
    // The copy could not be made: its folder goes, no record is kept, the user is told.
    void abandonReadLaterCopy(const std::string& identifier, int pane);
    // The page's copy as its markup came: written, then kept like finishReadLaterCopy.
    void writeReadLaterCopy(LumoItem record, int pane, const std::string& body, const std::string& imageList);
    void endReadLaterCopy();
    void dropFinishedTransfers();

    ReadingListHost& m_host;
    // The reader and utility scripts it injects.
    const InPageScripts& m_scripts;
    // Per pane (index 0 is pane 1): the parser of the feed being read, the entries it
    // delivered so far, the feed's title and the page's host name.
    std::array<std::shared_ptr<FPFeedParser>, 3> m_feedParser;
    std::array<std::vector<std::shared_ptr<const FPFeedItem>>, 3> m_RSSitems;
    std::array<std::string, 3> m_RSStitle;
    std::array<std::string, 3> m_hostname;
    // Per pane: feed mode, and the address of its feed.
    std::array<bool, 3> m_isRSSActivated {};
    std::array<std::string, 3> m_RSSfeeds;
    // Appended right after the feed page's head; empty adds nothing.
    std::string m_RSSHTMLtheme;
    // This feature's side of the parsers' delegate role.
    std::shared_ptr<FPFeedParserDelegate> m_feedParserDelegate;
    // The PDFs and the images of copies under way.
    std::vector<std::shared_ptr<BodyDownload>> m_readLaterDownloads;
    // Page copies whose markup the page has yet to give.
    std::size_t m_pageCopiesAsked { 0 };
    std::vector<std::shared_ptr<ReadLaterImages>> m_imageFetches;
    // Per pane: in reader mode.
    std::array<bool, 3> m_readerActivated {};
    std::array<bool, 3> m_isDownloadingArticleDone { true, true, true };
    // Where the panes stood before a read-later copy laid them out for its picture.
    std::optional<std::array<double, 3>> m_originsBeforeCapture;
};
