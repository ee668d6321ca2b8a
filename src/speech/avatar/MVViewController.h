#pragma once

// MVViewController: a small test screen for the avatar, with one button per expression.
// Nothing in the application shows it; it is kept for trying a model's expressions.

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

class MVMorphProject;

namespace platform {
class ImageView;
}

class MVViewController : public platform::ViewController {
public:
    std::shared_ptr<MVMorphProject> prj;
    std::shared_ptr<platform::ImageView> imageView;

    // The expression buttons 1-12 play these items; 21-28 do nothing.
    static std::string expressionForButton(int button);
    void actionButton(int button);
};
