#pragma once

// The image picker: a table screen (presented modally or in a popover) that lists the
// photo library's pictures and reports the one the person chooses, or that they
// cancelled. The camera is not available here. A tap on a row picks its picture;
// pickImageAt() and cancel() are the person's taps. In the window the desktop backend's
// presentation handler shows the desktop's file chooser in the photo library's folder
// instead, which picks with pickImageFile().

#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"
#include "platform/ui/TableViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Image;
class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

inline constexpr const char* kImagePickerMediaTypeImage = "public.image";

// What the picker hands over, with the keys the original's dictionary had.
struct ImagePickerMediaInfo {
    std::string mediaType { kImagePickerMediaTypeImage }; // UIImagePickerControllerMediaType
    std::shared_ptr<const Image> originalImage; // UIImagePickerControllerOriginalImage
    std::string referenceURL; // UIImagePickerControllerReferenceURL (a file: URL)
};

class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    virtual void imagePickerController_didFinishPickingMediaWithInfo(ImagePickerController& picker, const ImagePickerMediaInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

class ImagePickerController : public TableViewController {
public:
    static bool isSourceTypeAvailable(ImagePickerSourceType type) { return type != ImagePickerSourceType::Camera; }

    void setDelegate(std::weak_ptr<ImagePickerDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<ImagePickerDelegate> delegate() const { return m_delegate.lock(); }
    ImagePickerSourceType sourceType() const { return m_sourceType; }
    // The camera cannot be chosen here; asking for it keeps the current source.
    void setSourceType(ImagePickerSourceType type);
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }

    // The pictures on offer, read afresh from the library each time the picker appears.
    const std::vector<std::string>& imagePaths() const { return m_paths; }
    void reloadImages();
    void viewWillAppear(bool animated) override;

    // The person picks the picture at `index`. The file is decoded on a worker; on the
    // calling run loop the delegate then hears of the picture and `done` of the outcome. A
    // picture that cannot be read (or is too large) is reported to `done` as an error and
    // the picker stays open. Nothing is reported once the picker has gone.
    using Picked = std::function<void(Result<void>)>;
    void pickImageAt(std::size_t index, Picked done = {});
    // The person picks a picture file (from the desktop's file chooser).
    void pickImageFile(const std::string& path, Picked done = {});
    void cancel();

    // One row a picture: a small copy of it and its file name. A tap on a picture that
    // cannot be read says so in an alert.
    int tableView_numberOfRowsInSection(TableView& tableView, int section) override;
    std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override;

    // Runs for every picker once it has appeared (the desktop backend's).
    static void setPresentationHandler(std::function<void(ImagePickerController&)> handler);
    void viewDidAppear(bool animated) override;

private:
    std::weak_ptr<ImagePickerDelegate> m_delegate;
    ImagePickerSourceType m_sourceType { ImagePickerSourceType::PhotoLibrary };
    bool m_allowsEditing { false };
    std::vector<std::string> m_paths;
};

}
