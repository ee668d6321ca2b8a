#pragma once

// PassThroughView: a container that is only its subviews. A touch on its own empty area
// goes to whatever lies below it, so the panes' area can cover the document without
// taking the document's touches where no pane is.

#include "platform/ui/View.h"

namespace mainscreen {

class PassThroughView : public platform::View {
public:
    using View::View;
    static std::shared_ptr<PassThroughView> create(platform::Rect frame) { return std::make_shared<PassThroughView>(frame); }

    std::shared_ptr<platform::View> hitTest(platform::Point point, const platform::Event* event) override;
};

}
