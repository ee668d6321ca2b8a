#pragma once

// WebsitesStrip: the previous and next websites controls, which step through the records
// of one library table, one record per press and round the table, opening the record in
// pane 1. The table follows what pane 1 shows: read-later pages while the offline copy is
// shown, feeds in feed mode, bookmarks otherwise. Each step slides a picture of the panes
// away under the frontal curtain, and the chosen record's icon rises from the bottom edge
// for a few seconds. What it needs of the rest of the screen comes through
// WebsitesStripHost. Main thread only.

#include "screen/ScreenDevice.h"

#include <memory>
#include <string>

class DbManager;

namespace platform {
class ImageView;
class View;
}

class WebsitesStripHost {
public:
    virtual ~WebsitesStripHost() = default;

    virtual std::shared_ptr<platform::View> mainView() = 0;
    virtual std::shared_ptr<platform::View> panesView() = 0;
    virtual DbManager* library() = 0;
    // The record opens in pane 1, which the document window would cover: it goes.
    virtual void hideDocumentWindow() = 0;
    // The step has the network, or shows offline copies; when not, the user is told.
    virtual bool canStep() = 0;
    // A find bar belongs to the page that slides away.
    virtual void closeFindBars() = 0;
    virtual bool isShowingOfflineCopy() const = 0;
    virtual bool isPaneOneInFeedMode() const = 0;
    virtual bool isDocumentMaximized() const = 0;
    virtual void showFrontalCurtain() = 0;
    virtual void hideFrontalCurtain() = 0;
    // Opens the record at this place of the library's rows of `type` in pane 1.
    virtual void openRecordInPaneOne(int orderIndex, const std::string& type) = 0;
};

class WebsitesStrip {
public:
    WebsitesStrip(const ScreenDevice& device, std::unique_ptr<WebsitesStripHost> host);
    ~WebsitesStrip();
    WebsitesStrip(const WebsitesStrip&) = delete;
    WebsitesStrip& operator=(const WebsitesStrip&) = delete;

    void previousWebsites();
    void nextWebsites();
    // The place in its table of the record the last step opened.
    int previousNextWebsitesIdx() const { return m_position; }

    // The record's icon rising from the bottom edge, gone after a few seconds or with the
    // next one.
    void showIcon_table(int orderIndex, const std::string& table);
    void removeIcon();
    const std::shared_ptr<platform::View>& previewIconView() const { return m_previewIcon; }
    // The picture of the panes the last step slid away; null before the first step.
    const std::shared_ptr<platform::ImageView>& vtmpp() const { return m_vtmpp; }

private:
    enum class Direction { Previous, Next };
    void step(Direction direction);
    void slidePanesAway(Direction direction);
    void openNeighbour(Direction direction);

    const ScreenDevice& m_device;
    std::unique_ptr<WebsitesStripHost> m_host;
    int m_position { 0 };
    std::shared_ptr<platform::View> m_previewIcon;
    std::shared_ptr<platform::ImageView> m_vtmpp;
    // Keys the delayed calls, which end with this object.
    std::shared_ptr<char> m_lifetime;
};
