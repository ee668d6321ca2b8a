/*
 * Posts to the blog service's write endpoint, sending the stored e-mail and password inside every
 * request body. Log-in posts the form's credentials to the authenticate endpoint and passes the
 * answer to finishLogin, where a 403 counts as refused credentials. send() picks the body by share
 * type: links and texts become a URL-encoded form from writeBody, and images a multipart body from
 * photoBody. The image path uses a fresh boundary that also goes into the Content-Type header. The
 * share form fills the item's custom values (caption, slug, private, twitter), which both body
 * builders read back.
 */
#include "sharing/SHRTumblr.h"

#include "http/MultipartBoundary.h"
#include "platform/graphics/Image.h"
#include "sharing/SHR.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRRequest.h"
#include "sharing/SHRServiceSettings.h"

using namespace platform;

namespace {

// These messages are passed to finishLogin and finishSend: this one for a refused log-in, the next
// for any other failure.
std::string refusedText()
{
    return shrLocalizedFormat("Invalid email or password.");
}
std::string serviceErrorText()
{
    return shrLocalizedFormat("The service encountered an error. Please try again later.");
}

// Appends the text's bytes unchanged and with no terminator, so the multipart pieces join
// directly.
void append(Data& data, std::string_view text)
{
    data.insert(data.end(), text.begin(), text.end());
}

}

// Only the blog service's "host" setting is checked.
std::vector<std::string> SHRTumblr::missingSettings() const
{
    return shrServiceMissingSettings(kSHRBlogService, { "host" });
}

std::vector<SHRFormFieldSettings> SHRTumblr::authorizationFormFields() const
{
    return {
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Email"), "email", SHRFormFieldType::Text, std::nullopt),
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Password"), "password", SHRFormFieldType::Password, std::nullopt),
    };
}

std::optional<std::string> SHRTumblr::authorizationFormCaption() const
{
    return shrLocalizedFormat("Create a free account at %@", shrServiceSetting(kSHRBlogService, "signup_site"));
}

// URL and text shares get a Title field prefilled from the item, and images get an empty Caption
// field. Every other type, files included, gets no form (nullopt). Tags, slug and the two switches
// follow for both kinds, with the switches starting off ("0").
std::optional<std::vector<SHRFormFieldSettings>> SHRTumblr::shareFormFieldsForType(int type) const
{
    std::vector<SHRFormFieldSettings> fields;
    if (type == SHRShareTypeURL || type == SHRShareTypeText)
        fields.push_back(
            SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Title"), "title", SHRFormFieldType::Text, item->title));
    else if (type == SHRShareTypeImage)
        fields.push_back(
            SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Caption"), "caption", SHRFormFieldType::Text, std::nullopt));
    else
        return std::nullopt;
    fields.push_back(SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Tags"), "tags", SHRFormFieldType::Text, item->tags));
    fields.push_back(SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Slug"), "slug", SHRFormFieldType::Text, std::nullopt));
    fields.push_back(SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Private"), "private", SHRFormFieldType::Switch, "0"));
    fields.push_back(
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Send to Twitter"), "twitter", SHRFormFieldType::Switch, "0"));
    return fields;
}

// MARK: Log-in

void SHRTumblr::authorizationFormValidate(SHRFormController& form)
{
    // Each credential is percent-encoded on its own, so an '&' or '=' in a password cannot split
    // the form. The callback casts back to SHRTumblr because startLogin only passes a
    // SHRPasswordSharer.
    startLogin(form, shrServiceURL(kSHRBlogService, "host", "/api/authenticate"),
        format(
            "email=%@&password=%@", shrPercentEncodeString(formValue(form, "email")), shrPercentEncodeString(formValue(form, "password"))),
        [](SHRPasswordSharer& self, SHRRequest& finished) { static_cast<SHRTumblr&>(self).authFinished(finished); });
}

void SHRTumblr::authFinished(SHRRequest& finished)
{
    // A 403 answer is reported as a wrong e-mail or password; any other failure gets the generic
    // service error.
    finishLogin(finished, 403, refusedText(), serviceErrorText());
}

// MARK: Sending

std::string SHRTumblr::writeBody() const
{
    // Each post carries the stored e-mail and password again, not values from the current form.
    std::string body
        = format("email=%@&password=%@", shrPercentEncodeString(storedValue("email")), shrPercentEncodeString(storedValue("password")));
    // Each switch becomes a fixed word, "auto" or "no" here and "1" or "0" for private, so both
    // parameters are sent on every post.
    body += item->customBoolForSwitchKey("twitter") ? "&send-to-twitter=auto" : "&send-to-twitter=no";
    if (item->tags)
        body += format("&tags=%@", shrPercentEncodeString(item->tags));
    if (auto slug = item->customValueForKey("slug"))
        body += format("&slug=%@", shrPercentEncodeString(slug));
    body += item->customBoolForSwitchKey("private") ? "&private=1" : "&private=0";
    // Every type but URL becomes a regular post. A link's title is sent as name, and a text's
    // title as title. Example: a URL share titled "Hi" ends with &type=link&url=<encoded>&name=Hi.
    if (item->shareType == SHRShareTypeURL) {
        body += "&type=link";
        body += format("&url=%@", shrPercentEncodeURL(item->url->absoluteString()));
        if (item->title)
            body += format("&name=%@", shrPercentEncodeString(item->title));
    } else {
        body += "&type=regular";
        if (item->title)
            body += format("&title=%@", shrPercentEncodeString(item->title));
        body += format("&body=%@", shrPercentEncodeString(item->itemText));
    }
    return body;
}

// Each part opens with CRLF, the dash boundary and one header, and its value has no trailing CRLF
// because the next part's leading CRLF closes it. The file part comes last, and the closing
// boundary ends with "--".
Data SHRTumblr::photoBody(const Data& jpeg, const std::string& boundary) const
{
    Data body;
    auto part = [&](const std::string& name, const std::string& value) {
        append(body, format("\r\n--%@\r\n", boundary));
        append(body, format("Content-Disposition: form-data; name=\"%@\"\r\n\r\n", name));
        append(body, value);
    };
    // Values are written raw here, with no percent-encoding, since multipart parts carry them as
    // they are.
    part("email", storedValue("email"));
    part("password", storedValue("password"));
    part("type", "photo");
    if (item->tags)
        part("tags", *item->tags);
    if (auto caption = item->customValueForKey("caption"))
        part("caption", *caption);
    if (auto slug = item->customValueForKey("slug"))
        part("slug", *slug);
    part("private", item->customBoolForSwitchKey("private") ? "1" : "0");
    part("twitter", item->customBoolForSwitchKey("twitter") ? "auto" : "no");
    append(body, format("\r\n--%@\r\n", boundary));
    append(body, "Content-Disposition: form-data; name=\"data\"; filename=\"upload.jpg\"\r\n");
    append(body, "Content-Transfer-Encoding: image/jpg\r\n\r\n");
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    append(body, format("\r\n--%@--\r\n", boundary));
    return body;
}

bool SHRTumblr::send()
{
    // Files are not offered to this sharer; one that reaches it is refused, not started.
    if (!validateItem() || item->shareType == SHRShareTypeFile)
        return false;
    auto url = shrServiceURL(kSHRBlogService, "host", "/api/write");
    if (item->shareType == SHRShareTypeImage) {
        auto jpeg = item->picture->jpegData(0.9);
        // The boundary is made per request and used both in the body and in the Content-Type
        // header; the two must match for the parts to be split.
        const std::string boundary = makeMultipartBoundary();
        Data body = photoBody(jpeg.ok() ? jpeg.value() : Data(), boundary);
        net::HTTPHeaders headers;
        headers.set("Content-Type", format("multipart/form-data; boundary=%@", boundary));
        // The byte body is copied into a string for startRequest. The photo answer goes to finish,
        // not to sendFinished.
        startRequest(
            url, std::string(body.begin(), body.end()),
            [](SHRPasswordSharer& self, SHRRequest& finished) { static_cast<SHRTumblr&>(self).finish(finished); }, headers);
    } else {
        startRequest(
            url, writeBody(), [](SHRPasswordSharer& self, SHRRequest& finished) { static_cast<SHRTumblr&>(self).sendFinished(finished); });
    }
    // This is reached only once a request has been started. A refused item returns false before
    // any request is made.
    sendDidStart();
    return true;
}

void SHRTumblr::sendFinished(SHRRequest& finished)
{
    // This uses the same 403 handling as the log-in, with a send-specific message.
    finishSend(finished, 403, refusedText(), shrLocalizedFormat("There was an error sending your post to Tumblr."));
}

void SHRTumblr::finish(SHRRequest& finished)
{
    // Answer of a photo upload, handled like sendFinished apart from its message.
    finishSend(finished, 403, refusedText(), shrLocalizedFormat("There was a sending your post to Tumblr."));
}
