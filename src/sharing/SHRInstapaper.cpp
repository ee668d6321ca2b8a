/*
 * Logs in to the reading-list service and adds links to it through the SHRPasswordSharer helpers:
 * startLogin and startRequest post a form body, and finishLogin and finishSend turn the answer
 * into success or an error. Status 403 counts as refused credentials in both paths. No session is
 * kept, because each add posts the stored user name and password again.
 */
#include "sharing/SHRInstapaper.h"

#include "sharing/SHR.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRRequest.h"
#include "sharing/SHRServiceSettings.h"

using namespace platform;

namespace {

// Shared by log-in and send, so a 403 from either shows the same text.
std::string refusedText()
{
    return shrLocalizedFormat("Sorry, Instapaper did not accept your credentials. Please try again.");
}

}

std::vector<std::string> SHRInstapaper::missingSettings() const
{
    return shrServiceMissingSettings(kSHRReadingListService, { "host" });
}

std::optional<std::string> SHRInstapaper::authorizationFormCaption() const
{
    return shrLocalizedFormat("Create a free account at %@", shrServiceSetting(kSHRReadingListService, "signup_site"));
}

void SHRInstapaper::authorizationFormValidate(SHRFormController& form)
{
    startLogin(form, shrServiceURL(kSHRReadingListService, "host", "/api/authenticate"),
        format("username=%@&password=%@", shrPercentEncodeString(formValue(form, "username")),
            shrPercentEncodeString(formValue(form, "password"))),
        [](SHRPasswordSharer& self, SHRRequest& finished) { static_cast<SHRInstapaper&>(self).authFinished(finished); });
}

void SHRInstapaper::authFinished(SHRRequest& finished)
{
    finishLogin(finished, 403, refusedText(), shrLocalizedFormat("Sorry, Instapaper encountered an error. Please try again."));
}

bool SHRInstapaper::send()
{
    if (!validateItem())
        return false;
    // Each add carries the stored credentials itself, so there is no separate token or session
    // step before it.
    startRequest(shrServiceURL(kSHRReadingListService, "host", "/api/add"),
        format("url=%@&username=%@&password=%@", shrPercentEncodeURL(item->url->absoluteString()),
            shrPercentEncodeString(storedValue("username")), shrPercentEncodeString(storedValue("password"))),
        [](SHRPasswordSharer& self, SHRRequest& finished) { static_cast<SHRInstapaper&>(self).sendFinished(finished); });
    sendDidStart();
    return true;
}

void SHRInstapaper::sendFinished(SHRRequest& finished)
{
    finishSend(finished, 403, refusedText(), shrLocalizedFormat("There was a problem saving to Instapaper."));
}
