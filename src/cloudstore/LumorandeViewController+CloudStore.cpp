// The cloud store commands of the main screen.
//
// NOTE: linking and uploading land with the cloud store client; no account can be linked
// before then.

#include "mainscreen/LumorandeViewController.h"

#include "cloudstore/CSSession.h"

#include "platform/foundation/Log.h"

void LumorandeViewController::uploadCurrentDocToCloudStore()
{
    // FIXME: upload the open document's text copy to the store's root once the client lands.
    platform::log("CloudStore: uploading is not available yet.");
}

void LumorandeViewController::unlinkCloudStore()
{
    auto session = CSSession::sharedSession();
    bool wasLinked = session && session->isLinked();
    popupToastNotification_desc_displaytime(kTellAlertTitle, wasLinked ? "CloudStore Unlinked!" : "Already Unlinked!", 5.0);
}
