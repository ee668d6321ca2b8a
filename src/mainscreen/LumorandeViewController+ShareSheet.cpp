// The share sheet of the sharing layer for the open document or the selection, shown over
// the main view behind the tap curtain, which goes when the sheet does.

#include "mainscreen/LumorandeViewController.h"

#include "sharing/SHRActionSheet.h"
#include "sharing/SHRItem.h"
#include "sharing/SharePages.h"

#include "platform/net/URL.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"

using namespace platform;

namespace {

void showSheet(LumorandeViewController& controller, std::shared_ptr<SHRItem> item)
{
    auto sheet = SHRActionSheet::actionSheetForItem(std::move(item));
    std::weak_ptr<LumorandeViewController> weak = controller.sharedAs<LumorandeViewController>();
    sheet->setDelegate(weak, [weak] {
        if (auto self = weak.lock())
            self->hideCortain();
    });
    sheet->showInView(controller.view());
}

std::string documentTitle(const LumorandeViewController& c)
{
    return c.editor.scribelTitle ? c.editor.scribelTitle->text() : std::string();
}

void endDocumentEditing(LumorandeViewController& c)
{
    if (c.editor.scribelContentTextView)
        c.editor.scribelContentTextView->resignFirstResponder();
}

// The selection is in the pane the person last worked in; pane 3 when none is known.
int selectionPane(const LumorandeViewController& c)
{
    const int current = c.shell.currentLumorandeViewId;
    return current >= 1 && current <= 3 ? current : 3;
}
}

void LumorandeViewController::shareDocumentTextWith()
{
    showCortain();
    endDocumentEditing(*this);
    auto item = SHRItem::text(editor.scribelContentTextView ? editor.scribelContentTextView->text() : std::string());
    item->title = documentTitle(*this);
    showSheet(*this, item);
}

void LumorandeViewController::shareWebsiteWith(int number)
{
    PaneState* state = pane(number);
    if (!state)
        return;
    showCortain();
    std::string title = state->title ? state->title->text() : std::string();
    std::shared_ptr<SHRItem> item;
    if (auto url = net::URL::parse(sharepages::webLink(paneLink(number, true))))
        item = SHRItem::URL_title(*url, title);
    else
        // A page that is no web page (an offline copy, a blank page) has only its title.
        item = SHRItem::text(title);
    showSheet(*this, item);
}

void LumorandeViewController::shareSelectedTextWith()
{
    showCortain();
    std::shared_ptr<SHRItem> item;
    if (editor.isEditingScribel) {
        endDocumentEditing(*this);
        item = SHRItem::text(halo.selectedWebText);
        item->title = documentTitle(*this);
    } else if (auto url = net::URL::parse(sharepages::webLink(paneLoadedAddress(selectionPane(*this))))) {
        item = SHRItem::URL_title(*url, halo.selectedWebText);
    } else {
        // A page that is no web page (an offline copy, a blank page) has no link to give.
        item = SHRItem::text(halo.selectedWebText);
    }
    showSheet(*this, item);
}
