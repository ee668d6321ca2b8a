/*
 * Steps pane 1 through the records of one library table, one record per press. Each step hides the
 * document window, checks canStep, drops the previous icon and pane picture, and slides a fresh
 * picture of the panes off screen under the frontal curtain. It then picks the neighbouring
 * record, skipping the saved session bookmark, shows its icon rising from below and opens it.
 * m_position persists across steps and is wrapped into the table's range, and delayed calls are
 * keyed by m_lifetime so the destructor can cancel them.
 */
#include "mainscreen/WebsitesStrip.h"

#include "mainscreen/Launcher.h"

#include "library/DbManager.h"
#include "library/LibrarySchema.h"
#include "library/LumoItem.h"
#include "utilities/UIImageResize.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <algorithm>

using namespace platform;
using library::LibraryTable;

namespace {
constexpr const char* kRemoveIconSelector = "removeIcon";
constexpr double kIconStay = 4.0;
}

WebsitesStrip::WebsitesStrip(const ScreenDevice& device, std::unique_ptr<WebsitesStripHost> host)
    : m_device(device),
      m_host(std::move(host)),
      m_lifetime(std::make_shared<char>())
{
}

WebsitesStrip::~WebsitesStrip()
{
    RunLoop::main()->cancelPrevious(m_lifetime.get());
}

void WebsitesStrip::previousWebsites()
{
    step(Direction::Previous);
}

void WebsitesStrip::nextWebsites()
{
    step(Direction::Next);
}

void WebsitesStrip::step(Direction direction)
{
    m_host->hideDocumentWindow();
    // When the step cannot go, only the document window has gone; nothing else moves.
    if (!m_host->canStep())
        return;
    m_host->closeFindBars();
    removeIcon();
    // The panes' picture of the last step leaves with the next one.
    if (m_vtmpp)
        m_vtmpp->removeFromSuperview();
    m_vtmpp.reset();
    slidePanesAway(direction);
    openNeighbour(direction);
}

// A picture of the panes slides away to the side the step goes from.
void WebsitesStrip::slidePanesAway(Direction direction)
{
    auto root = m_host->panesView();
    auto main = m_host->mainView();
    if (!root || !main)
        return;
    const bool landscape = m_device.isLandscape();
    std::shared_ptr<Image> picture = ViewRenderer::renderImage(*root);
    if (picture) {
        // The crop drops the top 44 points and keeps a screen-sized area: 1024 by 724 in
        // landscape, 768 by 960 in portrait, wider if the panes are wider. If cropping fails, the
        // whole picture slides.
        const double across = std::max(landscape ? 1024.0 : 768.0, root->bounds().size.width);
        const Rect crop = landscape ? Rect(0, 44, across, 724) : Rect(0, 44, across, 960);
        auto cropped = imageByCropping_toRect(*picture, crop);
        if (cropped.ok())
            picture = cropped.value();
    }
    m_vtmpp = std::make_shared<ImageView>(picture);
    Rect frame = m_vtmpp->frame();
    frame.origin = Point { 0, 88 };
    m_vtmpp->setFrame(frame);
    main->addSubview(m_vtmpp);
    // The shield covers the panes while the picture slides away, and only then: it never
    // waits for a page that may not come.
    std::weak_ptr<char> alive = m_lifetime;
    Animation::animate(
        0.5, 0, AnimationOptionCurveLinear,
        [moving = m_vtmpp, direction] {
            Rect moved = moving->frame();
            // Past either edge of the widest screen a window gives.
            const double away = std::max(1024.0, moved.size.width);
            // Previous slides the picture off to the right, next off to the left.
            moved.origin.x = direction == Direction::Previous ? away : -away;
            moving->setFrame(moved);
        },
        [this, alive](bool) {
            // The completion checks alive because it may run after this object has gone.
            if (alive.lock())
                m_host->hideFrontalCurtain();
        });
    m_host->showFrontalCurtain();
}

// The record before or after the shown one, round the table, opens in pane 1.
void WebsitesStrip::openNeighbour(Direction direction)
{
    m_position += direction == Direction::Previous ? -1 : 1;

    const char* table = library::tableName(LibraryTable::Bookmarks);
    const char* type = kTypeBookmark;
    if (m_host->isShowingOfflineCopy()) {
        table = library::tableName(LibraryTable::ReadLater);
        type = kTypeReadLater;
    } else if (m_host->isPaneOneInFeedMode()) {
        table = library::tableName(LibraryTable::RSS);
        type = kTypeRSS;
    }
    DbManager* store = m_host->library();
    // With no library the count is 0, and the step opens nothing.
    const int count = store ? store->getLumoRecordsCount(table) : 0;
    // The saved session is a bookmark that no row shows: the strip steps over it as if it
    // were not there, and never opens its stale addresses.
    const bool holdsSession = count > 0 && table == std::string(library::tableName(LibraryTable::Bookmarks))
        && store->getLumoRecordWithTitle_tableName(kLastSessionTitle, table).title;
    auto isSession = [&](int position) {
        return holdsSession && store->getLumoRecordAt_tableName(position, table).title == std::optional<std::string>(kLastSessionTitle);
    };
    if (direction == Direction::Previous) {
        if (m_position < 0)
            m_position = count - 1;
        if (m_position < 0)
            m_position = 0;
    } else {
        // Going forward with only one record to show, not counting the session, opens nothing.
        if (count - (holdsSession ? 1 : 0) == 1)
            return;
        if (m_position > count - 1)
            m_position = 0;
    }
    if (count == 0)
        return;
    const int stride = direction == Direction::Previous ? -1 : 1;
    // Each try moves one place in the step's direction, wrapping both ways: from 0 going back in a
    // table of 5, ((0 - 1) % 5 + 5) % 5 gives 4. After count tries, a table holding nothing but
    // the session is left on it, and the next check returns.
    for (int tries = 0; tries < count && isSession(m_position); ++tries)
        m_position = ((m_position + stride) % count + count) % count;
    if (isSession(m_position))
        return;
    showIcon_table(m_position, table);
    m_host->openRecordInPaneOne(m_position, type);
}

void WebsitesStrip::showIcon_table(int orderIndex, const std::string& table)
{
    // Any pending removal is cancelled first, so a new icon gets its full four seconds.
    RunLoop::main()->cancelPrevious(m_lifetime.get(), kRemoveIconSelector, Value());
    DbManager* store = m_host->library();
    auto main = m_host->mainView();
    if (!store || !main)
        return;
    LumoItem record = store->getLumoRecordAt_tableName(orderIndex, table);
    std::shared_ptr<Image> picture = Launcher::iconPicture(record);
    if (!picture)
        return;
    removeIcon();

    const Size size = picture->size();
    const Rect bounds = main->bounds();
    // The icon starts 250 points below the bottom edge and 115 left of centre. It is sized to the
    // picture plus 15 for its margin and 55 more in height for its name field, then rises to 255
    // above the bottom.
    auto icon = View::create(Rect(bounds.width() / 2 - 115, bounds.height() + 250, size.width + 15, size.height + 55));
    auto image = std::make_shared<ImageView>(Rect(15, 15, size.width, size.height));
    image->setImage(picture);
    icon->addSubview(image);
    icon->addSubview(Launcher::makeIconNameField(
        nullptr, record.title.value_or(std::string()), m_host->isDocumentMaximized(), record.orderIndex, "Verdana-Bold"));
    main->addSubview(icon);
    m_previewIcon = icon;

    Animation::animate(0.4, 0, AnimationOptionCurveEaseInOut, [icon, bounds] {
        Rect frame = icon->frame();
        frame.origin.y = bounds.height() - 255;
        icon->setFrame(frame);
    });
    std::weak_ptr<char> alive = m_lifetime;
    RunLoop::main()->performAfter(kIconStay, alive, kRemoveIconSelector, Value(), [this, alive] {
        if (alive.lock())
            removeIcon();
    });
}

void WebsitesStrip::removeIcon()
{
    if (m_previewIcon)
        m_previewIcon->removeFromSuperview();
    m_previewIcon.reset();
}
