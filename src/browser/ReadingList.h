#pragma once

// ReadingList: what the panes offer for reading a page rather than browsing it. A feed
// page lists a feed's entries, each leading to its article in the neighbouring pane;
// reader mode cleans a page into its article, which a pane may then translate or read
// aloud; a read-later copy keeps a page (or a PDF) in the library with its own folder.
// What it needs of the rest of the screen comes through the roles of ReadingListRoles.h.
// Main thread only.

#include "browser/LoadFilterRoles.h"
#include "browser/PaneEvents.h"
#include "browser/ReadingListRoles.h"
#include "screen/ScreenPanes.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BodyDownload;
class FPFeedParser;
class InPageScripts;
class ReadLaterImages;
struct FPFeedInfo;
struct FPFeedItem;
struct FPFeedParserDelegate;
struct LumoItem;

namespace platform {
class ActionRegistry;
class Error;
}

// The reading list keeps each pane's feed and reader mode, and plays that part for the load
// filter itself.
class ReadingList final : public std::enable_shared_from_this<ReadingList>, public LoadFilterFeeds, public PaneObserver {
public:
    ReadingList(ScreenPanes& panes, const ReadingListRoles& roles, const InPageScripts& scripts);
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
    // A new page asked for a pane leaves behind what this kept of the page before.
    void paneLoadAsked(int pane, const std::string& address) override;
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

    ScreenPanes& m_panes;
    ReadingListRoles m_roles;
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
    std::vector<platform::ObserverToken> m_paneEvents;
};
