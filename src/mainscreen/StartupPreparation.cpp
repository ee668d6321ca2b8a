#include "mainscreen/StartupPreparation.h"

#include "mainscreen/LauncherDocumentIcon.h"
#include "mainscreen/SPSplashScreen.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace mainscreen {

namespace {

struct PreparingThread {
    std::mutex mutex;
    std::thread thread;
    void join()
    {
        std::lock_guard lock(mutex);
        if (thread.joinable())
            thread.join();
    }
    ~PreparingThread() { join(); }
};

PreparingThread& preparingThread()
{
    static PreparingThread preparing;
    return preparing;
}

// The launch picture the thread reads, under the name it was read by; taken once.
struct PreparedLaunchPicture {
    std::mutex mutex;
    std::string name;
    std::optional<std::future<std::shared_ptr<const Image>>> picture;
};

PreparedLaunchPicture& preparedLaunchPicture()
{
    static PreparedLaunchPicture prepared;
    return prepared;
}

// The faces text is measured in while the interface is built: text views start in the
// system font, titles are bold, the editor has the face chosen in the settings, and the
// launcher's document icons have their own.
std::vector<Font> facesMeasuredAtStart()
{
    std::vector<Font> faces { Font::systemFont(17), Font::boldSystemFont(17), documentDateFont(), documentPreviewFont() };
    auto& defaults = UserDefaults::standard();
    if (auto editorFace = defaults.string("scribelFontType"); editorFace && !editorFace->empty())
        faces.emplace_back(*editorFace, defaults.real("scribelFontSize"));
    return faces;
}

}

void prepareInBackground(LaunchPicture launchPicture)
{
    static std::once_flag started;
    std::call_once(started, [launchPicture] {
        std::string pictureName;
        std::promise<std::shared_ptr<const Image>> picture;
        if (launchPicture == LaunchPicture::Prepare) {
            pictureName = SPSplashScreen::launchImageName();
            auto& prepared = preparedLaunchPicture();
            std::lock_guard lock(prepared.mutex);
            prepared.name = pictureName;
            prepared.picture = picture.get_future();
        }
        auto& preparing = preparingThread();
        std::lock_guard lock(preparing.mutex);
        preparing.thread
            = std::thread([faces = facesMeasuredAtStart(), pictureName = std::move(pictureName), picture = std::move(picture)]() mutable {
                  // Measuring a face starts the font system and loads the face into its shared
                  // caches; the metrics are kept for every thread.
                  for (const Font& face : faces)
                      (void)face.lineHeight();
                  (void)documentDateText(Date {});
                  if (pictureName.empty())
                      return;
                  // The picture is handed over before its pixels are decoded: whoever draws it
                  // first waits for the decoding under way instead of decoding it again.
                  std::shared_ptr<const Image> image = Image::named(pictureName);
                  picture.set_value(image);
                  if (image)
                      (void)image->bitmap();
              });
    });
}

void finishPreparation()
{
    preparingThread().join();
}

std::shared_ptr<const Image> takePreparedLaunchPicture(std::string_view name)
{
    auto& prepared = preparedLaunchPicture();
    std::lock_guard lock(prepared.mutex);
    if (!prepared.picture || prepared.name != name)
        return nullptr;
    auto picture = prepared.picture->get();
    prepared.picture.reset();
    return picture;
}
}
