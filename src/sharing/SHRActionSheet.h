#pragma once

// SHRActionSheet: the short choice of where an item goes: "Share with..." with one button
// per favourite sharer of the item's type that exists and can share, then "More..." (the
// full share menu) and "Cancel". Whatever is chosen, the delegate hears on the next turn
// of the run loop that the sheet has gone (the main screen lifts its tap curtain then).
// A shown sheet keeps itself alive until it is dismissed. The sheet is its own delegate:
// as it is about to show it lays the dark sharing picture under its buttons.

#include "platform/ui/ActionSheet.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class View;
}
class SHRItem;

class SHRActionSheet : public platform::ActionSheetDelegate, public std::enable_shared_from_this<SHRActionSheet> {
public:
    static std::shared_ptr<SHRActionSheet> actionSheetForItem(std::shared_ptr<SHRItem> item);
    static std::shared_ptr<SHRActionSheet> actionSheetForType(int type);

    // The delegate's "hideCortain"; `owner` is held weakly and must live for it to run.
    void setDelegate(std::weak_ptr<const void> owner, std::function<void()> hideCortain);

    void showInView(const std::shared_ptr<platform::View>& view);
    void dismissWithClickedButtonIndex_animated(int index, bool animated);

    const std::shared_ptr<platform::ActionSheet>& sheet() const { return m_sheet; }
    std::vector<std::string> sharers;
    std::shared_ptr<SHRItem> item;

    void willPresentActionSheet(platform::ActionSheet& sheet) override;
    void actionSheet_clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
    void actionSheet_didDismissWithButtonIndex(platform::ActionSheet& sheet, int index) override;

private:
    void choose(int index);

    std::shared_ptr<platform::ActionSheet> m_sheet;
    std::weak_ptr<const void> m_delegateOwner;
    std::function<void()> m_hideCortain;
    std::shared_ptr<SHRActionSheet> m_selfHold;
};
