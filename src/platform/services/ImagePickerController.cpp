#include "platform/services/ImagePickerController.h"

#include "platform/graphics/Image.h"
#include "platform/services/PhotoLibrary.h"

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
    ViewController::viewWillAppear(animated);
    reloadImages();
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

}
