#include "mainscreen/StartupPreparation.h"

#include "mainscreen/LauncherDocumentIcon.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Font.h"

#include <mutex>
#include <thread>
#include <vector>

using namespace platform;

namespace mainscreen {

namespace {

struct PreparingThread {
    std::thread thread;
    ~PreparingThread()
    {
        if (thread.joinable())
            thread.join();
    }
};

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

void prepareInBackground()
{
    static std::once_flag started;
    std::call_once(started, [] {
        static PreparingThread preparing;
        preparing.thread = std::thread([faces = facesMeasuredAtStart()] {
            // Measuring a face starts the font system and loads the face into its shared
            // caches; the metrics are kept for every thread.
            for (const Font& face : faces)
                (void)face.lineHeight();
            (void)documentDateText(Date {});
        });
    });
}

}
