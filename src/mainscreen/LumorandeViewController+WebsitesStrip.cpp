// The previous and next websites strip: two controls that step through the records of one
// library table, one record per press, sliding the panes' picture away and showing the
// chosen record's icon. The table follows what pane 1 shows: read-later pages while the
// offline copy is shown, feeds in feed mode, bookmarks otherwise.

#include "mainscreen/ControllerDelayedCall.h"
#include "mainscreen/LumorandeViewController.h"

#include "library/DbManager.h"
#include "library/LibrarySchema.h"
#include "utilities/UIImageResize.h"

#include "platform/foundation/RunLoop.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

#include <algorithm>

using namespace platform;
using library::LibraryTable;

namespace {

enum class Direction { Previous, Next };

template<typename ViewType>
bool isShown(const std::shared_ptr<ViewType>& view)
{
    return view && !view->isHidden();
}

// The screen makes way for the step: false when there is no network for it.
bool prepareWebsitesStep(LumorandeViewController& controller)
{
    // The record opens in pane 1, which the document window would cover.
    if (isShown(controller.documentEditor().documentWindow()) || isShown(controller.documentEditor().foldedButton()))
        controller.hideScribel();
    if (!controller.shell.isDeviceConnected && !controller.loadFilter().isShowingOfflineCopy()) {
        controller.noNetworkAlert("");
        return false;
    }
    // A find bar belongs to the page that slides away.
    for (int number = 1; number <= 3; ++number) {
        if (isShown(controller.pane(number)->URLSearchToolBar))
            controller.closeSearchToolBar(controller.findOnPage().views().closeSearchToolBar[static_cast<std::size_t>(number - 1)].get());
    }
    controller.removeIcon();
    return true;
}

// A picture of the panes slides away to the side the step goes from; null when there is
// nothing to picture.
std::shared_ptr<ImageView> slidePanesAway(LumorandeViewController& controller, Direction direction)
{
    std::shared_ptr<ImageView> slide;
    auto root = controller.paneLayout().views().browsersRootView;
    auto main = controller.view();
    if (root && main) {
        const bool landscape = controller.screenWindow().isLandscape();
        std::shared_ptr<Image> picture = ViewRenderer::renderImage(*root);
        if (picture) {
            const double across = std::max(landscape ? 1024.0 : 768.0, root->bounds().size.width);
            const Rect crop = landscape ? Rect(0, 44, across, 724) : Rect(0, 44, across, 960);
            auto cropped = imageByCropping_toRect(*picture, crop);
            if (cropped.ok())
                picture = cropped.value();
        }
        slide = std::make_shared<ImageView>(picture);
        Rect frame = slide->frame();
        frame.origin = Point { 0, 88 };
        slide->setFrame(frame);
        main->addSubview(slide);
        auto moving = slide;
        // The shield covers the panes while the picture slides away, and only then: it
        // never waits for a page that may not come.
        std::weak_ptr<LumorandeViewController> weak = controller.sharedAs<LumorandeViewController>();
        Animation::animate(
            0.5, 0, AnimationOptionCurveLinear,
            [moving, direction] {
                Rect moved = moving->frame();
                // Past either edge of the widest screen a window gives.
                const double away = std::max(1024.0, moved.size.width);
                moved.origin.x = direction == Direction::Previous ? away : -away;
                moving->setFrame(moved);
            },
            [weak](bool) {
                if (auto self = weak.lock())
                    self->hideFrontalWhiteCortain();
            });
        if (controller.views.frontalCortain)
            controller.views.frontalCortain->setHidden(false);
    }
    return slide;
}

// The record before or after the shown one, round the table, opens in pane 1.
void openNeighbourWebsite(LumorandeViewController& controller, Direction direction)
{
    int& position = controller.shell.previousNextWebsitesIdx;
    position += direction == Direction::Previous ? -1 : 1;

    const char* table = library::tableName(LibraryTable::Bookmarks);
    const char* type = kTypeBookmark;
    if (controller.loadFilter().isShowingOfflineCopy()) {
        table = library::tableName(LibraryTable::ReadLater);
        type = kTypeReadLater;
    } else if (controller.pane(1)->isRSSActivated) {
        table = library::tableName(LibraryTable::RSS);
        type = kTypeRSS;
    }
    const int count = controller.dbManager ? controller.dbManager->getLumoRecordsCount(table) : 0;
    if (direction == Direction::Previous) {
        if (position < 0)
            position = count - 1;
        if (position < 0)
            position = 0;
    } else {
        if (count == 1)
            return;
        if (position > count - 1)
            position = 0;
    }
    if (count == 0)
        return;
    controller.showIcon_table(position, table);
    controller.showBrowsersContent_type_browserID(position, type, 1);
}

}

// The panes' picture of the last step leaves with the next one.
static std::shared_ptr<ImageView> replaceSlide(
    LumorandeViewController& controller, const std::shared_ptr<ImageView>& old, Direction direction)
{
    if (old)
        old->removeFromSuperview();
    return slidePanesAway(controller, direction);
}

void LumorandeViewController::previousWebsites()
{
    if (!prepareWebsitesStep(*this))
        return;
    m_websitesSlide = replaceSlide(*this, m_websitesSlide, Direction::Previous);
    openNeighbourWebsite(*this, Direction::Previous);
}

void LumorandeViewController::nextWebsites()
{
    if (!prepareWebsitesStep(*this))
        return;
    m_websitesSlide = replaceSlide(*this, m_websitesSlide, Direction::Next);
    openNeighbourWebsite(*this, Direction::Next);
}
// The chosen record's icon rises from the bottom edge for a few seconds.
void LumorandeViewController::showIcon_table(int orderIndex, const std::string& table)
{
    RunLoop::main()->cancelPrevious(this, "removeIcon", Value());
    if (!dbManager || !view())
        return;
    LumoItem record = dbManager->getLumoRecordAt_tableName(orderIndex, table);
    std::shared_ptr<Image> picture = Launcher::iconPicture(record);
    if (!picture)
        return;
    removeIcon();

    const Size size = picture->size();
    const Rect bounds = view()->bounds();
    auto icon = View::create(Rect(bounds.width() / 2 - 115, bounds.height() + 250, size.width + 15, size.height + 55));
    auto image = std::make_shared<ImageView>(Rect(15, 15, size.width, size.height));
    image->setImage(picture);
    icon->addSubview(image);
    icon->addSubview(Launcher::makeIconNameField(
        nullptr, record.title.value_or(std::string()), documentEditor().isMaximized(), record.orderIndex, "Verdana-Bold"));
    view()->addSubview(icon);
    views.previewIconView = icon;

    Animation::animate(0.4, 0, AnimationOptionCurveEaseInOut, [icon, bounds] {
        Rect frame = icon->frame();
        frame.origin.y = bounds.height() - 255;
        icon->setFrame(frame);
    });
    afterDelay(*this, 4.0, "removeIcon", [](LumorandeViewController& self) { self.removeIcon(); });
}
