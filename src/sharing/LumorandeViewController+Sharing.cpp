// Mail and share: the main screen's side of the mail composers it opens.
//
// NOTE: the share operations (mail of pages and selections, the share sheet, the web
// share pages) land with the sharing subsystem.

#include "mainscreen/LumorandeViewController.h"

using namespace platform;

void LumorandeViewController::mailComposeController_didFinishWithResult_error(MailComposeViewController& controller,
    MailComposeResult result, const std::optional<Error>&)
{
    controller.dismissModalViewControllerAnimated(true);
    // FIXME: the panes are fitted again here once the pane layout lands.
    const char* text = "email not sent.";
    switch (result) {
    case MailComposeResult::Cancelled: text = "email canceled."; break;
    case MailComposeResult::Saved: text = "email saved."; break;
    case MailComposeResult::Sent: text = "email sent."; break;
    case MailComposeResult::Failed: text = "email failed."; break;
    }
    popupToastNotification_desc_displaytime(kTellAlertTitle, text, 5.0);
    sharing.isEditingMail = false;
}
