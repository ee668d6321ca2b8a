#include "platform/services/ImagePickerController.h"

#include "platform/foundation/PathString.h"
#include "platform/graphics/Image.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace platform {

void ImagePickerController::setSourceType(ImagePickerSourceType type)
{
    if (isSourceTypeAvailable(type))
        m_sourceType = type;
}

void ImagePickerController::reloadImages()
{
    m_paths = PhotoLibrary::imagePaths();
}

void ImagePickerController::viewWillAppear(bool animated)
{
    reloadImages();
    TableViewController::viewWillAppear(animated);
    if (auto table = tableView())
        table->reloadData();
}

namespace {

std::function<void(ImagePickerController&)>& presentationHandler()
{
    static std::function<void(ImagePickerController&)> handler;
    return handler;
}

}

void ImagePickerController::setPresentationHandler(std::function<void(ImagePickerController&)> handler)
{
    presentationHandler() = std::move(handler);
}

void ImagePickerController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    if (presentationHandler())
        presentationHandler()(*this);
}

Result<void> ImagePickerController::pickImageAt(std::size_t index)
{
    if (index >= m_paths.size())
        return Error::withDescription("No picture at that place");
    return pickImageFile(m_paths[index]);
}

Result<void> ImagePickerController::pickImageFile(const std::string& path)
{
    auto image = TRY(Image::load(path));
    ImagePickerMediaInfo info;
    info.originalImage = image;
    info.referenceURL = "file://" + path;
    auto keepAlive = weak_from_this().lock();
    if (auto delegate = m_delegate.lock())
        delegate->imagePickerController_didFinishPickingMediaWithInfo(*this, info);
    return Ok {};
}

void ImagePickerController::cancel()
{
    auto keepAlive = weak_from_this().lock();
    if (auto delegate = m_delegate.lock())
        delegate->imagePickerControllerDidCancel(*this);
}

int ImagePickerController::tableView_numberOfRowsInSection(TableView&, int)
{
    return static_cast<int>(m_paths.size());
}

std::shared_ptr<TableViewCell> ImagePickerController::tableView_cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier("PictureCell");
    if (!cell)
        cell = TableViewCell::create(TableViewCellStyle::Default, "PictureCell");
    auto row = static_cast<std::size_t>(indexPath.row);
    const std::string path = row < m_paths.size() ? m_paths[row] : std::string();
    cell->textLabel()->setText(path::lastPathComponent(path));
    auto picture = Image::load(path);
    cell->imageView()->setImage(picture.ok() ? picture.value() : nullptr);
    cell->imageView()->setContentMode(ContentMode::ScaleAspectFit);
    return cell;
}

void ImagePickerController::tableView_didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath_animated(indexPath, true);
    auto picked = pickImageAt(static_cast<std::size_t>(indexPath.row));
    if (!picked.ok())
        AlertView::create("Photo", "The picture could not be read: " + picked.error().localizedDescription(), {}, std::string("OK"))
            ->show();
}

}
