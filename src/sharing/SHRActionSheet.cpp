/*
 * Builds a share action sheet whose buttons are, in order, one per usable favourite sharer, then
 * "More...", then "Cancel", and maps a chosen button index back to that layout. actionSheetForType
 * fills the `sharers` list in the same order as the buttons it adds, so a button index below
 * sharers.size() names sharers[index]. actionSheetForItem builds the sheet for the item's type and
 * then puts the caller's item in place of the one made for the type. showInView makes the object
 * hold itself, and the dismiss callback queues the delegate's action for a later run-loop turn and
 * then lets go.
 */
#include "sharing/SHRActionSheet.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "sharing/SHR.h"
#include "sharing/SHRCustomShareMenu.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRSharer.h"

using namespace platform;

std::shared_ptr<SHRActionSheet> SHRActionSheet::actionSheetForItem(std::shared_ptr<SHRItem> item)
{
    // A null item builds the sheet for SHRShareTypeUndefined, and the item made by
    // actionSheetForType is still replaced by the caller's item, null included.
    auto sheet = actionSheetForType(item ? item->shareType : SHRShareTypeUndefined);
    sheet->item = std::move(item);
    return sheet;
}

std::shared_ptr<SHRActionSheet> SHRActionSheet::actionSheetForType(int type)
{
    auto self = std::make_shared<SHRActionSheet>();
    self->m_sheet = ActionSheet::create(shrLocalizedString("Share with..."), self);
    self->item = SHRItem::create();
    self->item->shareType = type;
    // Only sharers that exist and report canShare get a button, and each id is pushed right after
    // its button, so `sharers` stays aligned with button indices from 0.
    for (auto& sharerId : SHR::favoriteSharersForType(type)) {
        auto sharer = SHRSharer::sharerNamed(sharerId);
        if (!sharer || !sharer->canShare())
            continue;
        self->m_sheet->addButtonWithTitle(sharer->sharerTitle());
        self->sharers.push_back(sharerId);
    }
    // More... lands at index sharers.size(), which choose treats as the full share menu; e.g. two
    // usable sharers put More... at 2 and Cancel at 3.
    self->m_sheet->addButtonWithTitle(shrLocalizedString("More..."));
    // addButtonWithTitle returns the new button's index, which is used directly as the cancel
    // index.
    self->m_sheet->setCancelButtonIndex(self->m_sheet->addButtonWithTitle(shrLocalizedString("Cancel")));
    return self;
}

void SHRActionSheet::setDelegate(std::weak_ptr<const void> owner, std::function<void()> hideCortain)
{
    m_delegateOwner = std::move(owner);
    m_hideCortain = std::move(hideCortain);
}

void SHRActionSheet::showInView(const std::shared_ptr<View>& view)
{
    // The self-reference keeps the sheet alive while it is on screen even if the caller drops its
    // pointer; actionSheet_didDismissWithButtonIndex releases it.
    m_selfHold = shared_from_this();
    m_sheet->showInView(view);
}

void SHRActionSheet::dismissWithClickedButtonIndex_animated(int index, bool animated)
{
    // `keep` stops the object from being destroyed inside this call if the dismissal releases
    // m_selfHold.
    auto keep = shared_from_this();
    choose(index);
    m_sheet->dismissWithClickedButtonIndex(index, animated);
}

void SHRActionSheet::willPresentActionSheet(ActionSheet& sheet)
{
    auto backdrop = std::make_shared<ImageView>(Image::named("shareWithDarkBkg.png"));
    backdrop->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    sheet.addSubview(backdrop);
    sheet.sendSubviewToBack(backdrop);
}

void SHRActionSheet::actionSheet_clickedButtonAtIndex(ActionSheet&, int index)
{
    choose(index);
}

void SHRActionSheet::actionSheet_didDismissWithButtonIndex(ActionSheet&, int)
{
    // The curtain goes on the next turn, after the sheet has gone.
    if (m_hideCortain) {
        RunLoop::current()->performAfter(0, m_delegateOwner, "hideCortain", Value(), m_hideCortain);
    }
    // Releasing the self-hold may destroy this object, so it comes last.
    m_selfHold.reset();
}

void SHRActionSheet::choose(int index)
{
    // A negative index does nothing, and Cancel at sharers.size() + 1 matches neither branch, so
    // it also does nothing.
    if (index < 0)
        return;
    auto position = static_cast<std::size_t>(index);
    if (position < sharers.size()) {
        SHRSharer::shareItem(sharers[position], item);
    } else if (position == sharers.size()) {
        // More... opens the full custom share menu with the same item, shown through the current
        // helper.
        auto menu = SHRCustomShareMenu::make();
        menu->setItem(item);
        SHR::currentHelper().showViewController(menu);
    }
}
