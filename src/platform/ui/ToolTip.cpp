#include "platform/ui/ToolTip.h"

#include "platform/ui/View.h"

#include <map>
#include <memory>

namespace platform {

namespace {

struct ViewToolTip {
    std::weak_ptr<const Responder> view;
    std::string text;
};

// Keyed by address; the weak reference tells a view that went away from a new one that
// took its address.
std::map<const View*, ViewToolTip>& toolTips()
{
    static std::map<const View*, ViewToolTip> entries;
    return entries;
}

void dropGoneViews()
{
    auto& entries = toolTips();
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.view.expired() ? entries.erase(it) : std::next(it);
}

}

void setToolTip(const View& view, std::string text)
{
    dropGoneViews();
    if (text.empty()) {
        toolTips().erase(&view);
        return;
    }
    toolTips()[&view] = ViewToolTip { view.weak_from_this(), std::move(text) };
}

std::string toolTipOf(const View& view)
{
    auto found = toolTips().find(&view);
    if (found == toolTips().end() || found->second.view.lock().get() != &view)
        return {};
    return found->second.text;
}

}
