// The launcher's icon rows over the library.
//
// NOTE: a row is built here as plain icons (one picture per record, tagged with its order
// index); the launcher icon views, their layout, editing and segments land with the
// launcher itself.

#include "mainscreen/LumorandeViewController.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/PathString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

using namespace platform;

namespace {
constexpr double kIconSide = 100;
constexpr double kIconGap = 20;
}

void LumorandeViewController::addIconsToScrollView(const std::string& table)
{
    launcher.rowsBuilt.push_back(table);
    if (!dbManager || table != "scribels_table" || !launcher.scribelsScrollView)
        return;
    auto& row = launcher.scribelsScrollView;
    for (const auto& record : dbManager->getLumoRecords_filter(table, "")) {
        auto icon = ImageView::create(Rect(kIconGap + record.orderIndex * (kIconSide + kIconGap), kIconGap, kIconSide, kIconSide));
        icon->setTag(record.orderIndex);
        icon->setContentMode(ContentMode::ScaleAspectFit);
        if (auto thumbnail = library::thumbnailPath(record.kUUID.value_or(std::string()))) {
            auto image = Image::load(path::appendingPathComponent(Folders::documents(), *thumbnail));
            if (image.ok())
                icon->setImage(image.value());
        }
        row->addSubview(icon);
    }
    row->setContentSize(Size { kIconGap + static_cast<double>(row->subviews().size()) * (kIconSide + kIconGap), kIconSide + 2 * kIconGap });
}
