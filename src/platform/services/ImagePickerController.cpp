/*
 * Lists the photo library's picture paths as table rows and refreshes the list each time the view
 * is about to appear. A row tap or a file path becomes a pick: Image::loadElsewhere decodes the
 * file, then the delegate and the `done` callback hear of the result. The callbacks hold the
 * picker and its cells only weakly. One presentation handler, shared by every picker, runs after a
 * picker appears.
 */
#include "platform/services/ImagePickerController.h"

#include "platform/foundation/PathString.h"
#include "platform/graphics/Image.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace platform {

// Any source the picker does not support, which is only Camera, is silently ignored.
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
    // The paths are refreshed before the base class runs, and the table reloads afterwards, so the
    // row count matches the fresh list.
    reloadImages();
    TableViewController::viewWillAppear(animated);
    if (auto table = tableView())
        table->reloadData();
}

namespace {

// A function-local static: one handler for all pickers; setting an empty function turns it off.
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

void ImagePickerController::pickImageAt(std::size_t index, Picked done)
{
    // An index past the list is reported to `done` as an error and no file is read.
    if (index >= m_paths.size()) {
        if (done)
            done(Error::withDescription("No picture at that place"));
        return;
    }
    pickImageFile(m_paths[index], std::move(done));
}

void ImagePickerController::pickImageFile(const std::string& path, Picked done)
{
    // The file is anything the person pointed at: it is read and decoded on a worker, so a
    // large or slow one holds up nothing, and refused beyond a picture's limits.
    std::weak_ptr<Responder> weak = weak_from_this();
    Image::loadElsewhere(path, PictureUse::Page, weak, [weak, path, done = std::move(done)](std::shared_ptr<Image> picture) {
        // weak_from_this gives a Responder, which is cast back here. If the picker is gone,
        // neither the delegate nor `done` hears anything.
        auto self = std::static_pointer_cast<ImagePickerController>(weak.lock());
        if (!self)
            return;
        if (!picture) {
            if (done)
                done(Error::withDescription("The file is not a picture this application can read"));
            return;
        }
        ImagePickerMediaInfo info;
        info.originalImage = std::move(picture);
        info.referenceURL = "file://" + path;
        if (auto delegate = self->m_delegate.lock())
            delegate->imagePickerController_didFinishPickingMediaWithInfo(*self, info);
        // `done` hears of success only after the delegate has been told.
        if (done)
            done(Ok {});
    });
}

void ImagePickerController::cancel()
{
    // Holds the picker for the duration of the delegate's call, since the delegate may dismiss and
    // release it.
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
    // A row beyond the list gets an empty path and name instead of failing.
    const std::string path = row < m_paths.size() ? m_paths[row] : std::string();
    const std::string name = path::lastPathComponent(path);
    cell->textLabel()->setText(name);
    // A reused cell may still show the previous row's picture, so it is cleared until this one is
    // decoded.
    cell->imageView()->setImage(nullptr);
    cell->imageView()->setContentMode(ContentMode::ScaleAspectFit);
    // The row's picture follows once a worker has decoded it, unless the row has been
    // reused for another file by then (the library's names are one folder's).
    std::weak_ptr<TableViewCell> weakCell = cell;
    Image::loadElsewhere(path, PictureUse::Page, weakCell, [weakCell, name](std::shared_ptr<Image> picture) {
        auto shown = weakCell.lock();
        if (shown && shown->textLabel()->text() == name)
            shown->imageView()->setImage(std::move(picture));
    });
    return cell;
}

void ImagePickerController::tableView_didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath_animated(indexPath, true);
    // Success needs nothing here because the delegate was told; only a failure is shown in an
    // alert.
    pickImageAt(static_cast<std::size_t>(indexPath.row), [](Result<void> picked) {
        if (!picked.ok())
            AlertView::create("Photo", "The picture could not be read: " + picked.error().localizedDescription(), {}, std::string("OK"))
                ->show();
    });
}

}
