/*
 * Shares links to the read-later list. The log-in POSTs the application's key with the form's
 * username and password to /v2/auth. A send POSTs the same key with the stored credentials to
 * /v2/send, plus the list parts. Failures that are not network failures use the response's X-Error
 * header as their message, or an empty message when the header is absent.
 */
#include "sharing/SHRReadItLater.h"

#include "platform/foundation/PercentEscape.h"
#include "sharing/SHR.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRRequest.h"
#include "sharing/SHRServiceSettings.h"
#include "utilities/LJSONDataSerializer.h"

using namespace platform;

namespace {

std::string apiKey()
{
    // Read at each call, so a changed setting applies to the next request.
    return shrServiceSetting(kSHRReadLaterService, "api_key");
}

// {"0": fields} as JSON, then escaped as one form value.
std::string jsonFormValue(Dictionary fields)
{
    // The fields go under the key "0"; if serialization fails, "{}" is sent in their place.
    auto json = LJSONDataSerializer::serializer()->serializeObject_error(Value(Dictionary { { "0", Value(std::move(fields)) } }));
    std::string text = json ? std::string(json->begin(), json->end()) : std::string("{}");
    // The JSON is escaped as one component, so its own quotes, commas and "&" cannot break the
    // form body.
    return escapeComponent(text);
}

}

std::vector<std::string> SHRReadItLater::missingSettings() const
{
    // Both the host and the key must be set; every request carries the key.
    return shrServiceMissingSettings(kSHRReadLaterService, { "host", "api_key" });
}

std::optional<std::string> SHRReadItLater::authorizationFormCaption() const
{
    return shrLocalizedFormat("Create a free account at %@", shrServiceSetting(kSHRReadLaterService, "signup_site"));
}

std::optional<std::vector<SHRFormFieldSettings>> SHRReadItLater::shareFormFieldsForType(int type) const
{
    if (type != SHRShareTypeURL)
        return std::nullopt;
    return std::vector<SHRFormFieldSettings> {
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Title"), "title", SHRFormFieldType::Text, item->title),
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Tags"), "tags", SHRFormFieldType::Text, item->tags),
    };
}

void SHRReadItLater::authorizationFormValidate(SHRFormController& form)
{
    // Each value is percent-encoded into the form body; no extra headers are sent.
    startLogin(form, shrServiceURL(kSHRReadLaterService, "host", "/v2/auth"),
        format("apikey=%@&username=%@&password=%@", shrPercentEncodeString(apiKey()), shrPercentEncodeString(formValue(form, "username")),
            shrPercentEncodeString(formValue(form, "password"))),
        [](SHRPasswordSharer& self, SHRRequest& finished) { static_cast<SHRReadItLater&>(self).authFinished(finished); });
}

void SHRReadItLater::authFinished(SHRRequest& finished)
{
    // The log-in has no refusal status of its own: any non-network failure shows the X-Error text.
    if (finished.success())
        loginSucceeded();
    else if (failedOnNetwork(finished))
        loginFailed(networkError(finished).localizedDescription());
    else
        loginFailed(finished.headers().get("X-Error").value_or(std::string()));
}

std::string SHRReadItLater::listParts(const std::string& link, const std::string& title, const std::optional<std::string>& tags)
{
    // The "new" part holds the link and title, for example `"&new="` followed by the escaped {"0":
    // {url, title}}.
    std::string parts = "&new=" + jsonFormValue(Dictionary { { "url", Value(link) }, { "title", Value(title) } });
    // With no tags, or an empty tags string, no update_tags part is added.
    if (tags && !tags->empty())
        parts += "&update_tags=" + jsonFormValue(Dictionary { { "url", Value(link) }, { "tags", Value(*tags) } });
    return parts;
}

bool SHRReadItLater::send()
{
    if (!validateItem())
        return false;
    // listParts begins with "&", so it follows the password directly; a missing title is sent as
    // empty.
    startRequest(shrServiceURL(kSHRReadLaterService, "host", "/v2/send"),
        format("apikey=%@&username=%@&password=%@%@", shrPercentEncodeString(apiKey()), shrPercentEncodeString(storedValue("username")),
            shrPercentEncodeString(storedValue("password")),
            listParts(item->url->absoluteString(), shrStringOrEmpty(item->title), item->tags)),
        [](SHRPasswordSharer& self, SHRRequest& finished) { static_cast<SHRReadItLater&>(self).sendFinished(finished); });
    sendDidStart();
    return true;
}

void SHRReadItLater::sendFinished(SHRRequest& finished)
{
    if (finished.success())
        sendDidFinish();
    else if (failedOnNetwork(finished))
        sendDidFailWithError(networkError(finished));
    else if (finished.statusCode() == 401)
        sendDidFailShouldRelogin();
    else
        sendDidFailWithError(SHR::error(finished.headers().get("X-Error").value_or(std::string())));
}
