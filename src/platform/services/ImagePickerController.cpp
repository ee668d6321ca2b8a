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

Result<void> ImagePickerController::pickImageAt(std::size_t index)
{
    if (index >= m_paths.size())
        return Error::withDescription("No picture at that place");
    auto image = TRY(Image::load(m_paths[index]));
    ImagePickerMediaInfo info;
    info.originalImage = image;
    info.referenceURL = "file://" + m_paths[index];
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
