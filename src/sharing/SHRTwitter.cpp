/*
 * Drives a micro-blog share from authorisation to the posted status. Authorisation follows the
 * OAuth 1.0a web flow unless xAuth is set. With xAuth, a log-in form's user name and password are
 * traded for the access token, and pendingForm holds that form between authorizationFormValidate
 * and the token answer. show() fills the item's "status" custom value by share type, shortening a
 * link first, and opens SHRTwitterForm; sendForm stores the edited text, and send() checks it
 * before posting. Images are uploaded first, either to the image host or as a profile picture. A
 * host answer that holds a link leads to a second request that posts the status.
 */
#include "sharing/SHRTwitter.h"

#include "http/MultipartBoundary.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/net/NetErrors.h"
#include "platform/ui/AlertView.h"
#include "sharing/OCAsynchronousDataFetcher.h"
#include "sharing/OCMutableURLRequest.h"
#include "sharing/OCRequestParameter.h"
#include "sharing/OCServiceTicket.h"
#include "sharing/SHR.h"
#include "sharing/SHRActivityIndicator.h"
#include "sharing/SHRFormController.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRRequest.h"
#include "sharing/SHRServiceSettings.h"
#include "sharing/SHRTwitterForm.h"

#include <algorithm>
#include <cctype>

using namespace platform;
using platform::net::URL;

namespace {

// Error domain for failures the service reports in its answer body.
constexpr const char* kErrorDomain = "Twitter";

// Shows the link with its percent escapes undone, falling back to the raw address when unescaping
// fails.
std::string unescapedAddress(const URL& url)
{
    return unescape(url.absoluteString()).value_or(url.absoluteString());
}

// "prefix link", or the link alone when there is nothing before it.
std::string statusWithLink(const std::optional<std::string>& prefix, const std::string& link)
{
    if (!prefix || prefix->empty())
        return link;
    return *prefix + " " + link;
}

void appendText(Data& data, std::string_view text)
{
    data.insert(data.end(), text.begin(), text.end());
}

}

// Settings are read once here. A callback setting that does not parse leaves
// m_authorizeCallbackURL empty, and the request-token step then sends "oob".
SHRTwitter::SHRTwitter()
{
    m_consumerKey = shrServiceSetting(kSHRMicroBlogService, "consumer_key");
    m_secretKey = shrServiceSetting(kSHRMicroBlogService, "consumer_secret");
    m_authorizeCallbackURL = URL::parse(shrServiceSetting(kSHRMicroBlogService, "callback"));
    m_requestURL = shrServiceURL(kSHRMicroBlogService, "oauth_host", "/oauth/request_token");
    m_authorizeURL = shrServiceURL(kSHRMicroBlogService, "oauth_host", "/oauth/authorize");
    m_accessURL = shrServiceURL(kSHRMicroBlogService, "oauth_host", "/oauth/access_token");
}

std::vector<std::string> SHRTwitter::missingSettings() const
{
    // The constructor and the API calls need these five settings. An empty "account" is handled
    // where it is read.
    return shrServiceMissingSettings(kSHRMicroBlogService, { "consumer_key", "consumer_secret", "oauth_host", "api_host", "callback" });
}

void SHRTwitter::tokenRequestModifyRequest(OCMutableURLRequest& request)
{
    // OAuth 1.0a requires a callback on the request-token step; "oob" says there is none.
    request.setOAuthParameterName_withValue("oauth_callback", m_authorizeCallbackURL ? m_authorizeCallbackURL->absoluteString() : "oob");
}

std::vector<SHRFormFieldSettings> SHRTwitter::authorizationFormFields() const
{
    // With no account setting, the base class's fields are used. Otherwise the user-name and
    // password fields are followed by a Follow switch that starts on.
    const std::string account = shrServiceSetting(kSHRMicroBlogService, "account");
    if (account.empty())
        return SHROAuthSharer::authorizationFormFields();
    return {
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Username"), "username", SHRFormFieldType::Text, std::nullopt),
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Password"), "password", SHRFormFieldType::Password, std::nullopt),
        SHRFormFieldSettings::label_key_type_start(
            shrLocalizedFormat("Follow %@", "@" + account), "followMe", SHRFormFieldType::Switch, std::string("1")),
    };
}

std::optional<std::string> SHRTwitter::authorizationFormCaption() const
{
    return shrLocalizedFormat("Create a free account at %@", shrServiceSetting(kSHRMicroBlogService, "signup_site"));
}

void SHRTwitter::promptAuthorization()
{
    // With xAuth, the log-in form takes the place of the OAuth web page.
    if (xAuth)
        promptLoginForm();
    else
        SHROAuthSharer::promptAuthorization();
}

void SHRTwitter::authorizationFormValidate(SHRFormController& form)
{
    // The form is kept so that tokenAccessModifyRequest can read its fields and the token answer
    // can close it. The token exchange starts right away.
    pendingForm = form.sharedAs<SHRFormController>();
    tokenAccess();
}

void SHRTwitter::tokenAccessTicket_didFinishWithData(OCServiceTicket& ticket, const Data& data)
{
    // Without xAuth or a pending form, this is the ordinary OAuth answer.
    if (!xAuth || !pendingForm) {
        SHROAuthSharer::tokenAccessTicket_didFinishWithData(ticket, data);
        return;
    }
    if (!ticket.didSucceed) {
        // The form stays open for another try.
        pendingForm.reset();
        tokenAccessTicket_didFailWithError(ticket, SHR::error(std::string(data.begin(), data.end())));
        return;
    }
    // Moving the form out clears pendingForm before the base handler runs, so later token requests
    // take the verifier path.
    auto form = std::move(pendingForm);
    auto values = form->formValues();
    // The Follow switch is copied into the item so that send() can act on it after the form has
    // closed.
    if (auto found = values.find("followMe"); found != values.end() && found->second.isString())
        item->setCustomValue_forKey(found->second.asString(), "followMe");
    form->close();
    SHROAuthSharer::tokenAccessTicket_didFinishWithData(ticket, data);
}

void SHRTwitter::tokenAccessModifyRequest(OCMutableURLRequest& request)
{
    if (xAuth && pendingForm) {
        auto values = pendingForm->formValues();
        // A missing or non-string field becomes an empty string rather than stopping the request.
        auto text = [&](const char* key) {
            auto found = values.find(key);
            return found != values.end() && found->second.isString() ? found->second.asString() : std::string();
        };
        // In client_auth mode, one access-token request trades the user name and password for a
        // token.
        request.setParameters({ OCRequestParameter("x_auth_username", text("username")),
            OCRequestParameter("x_auth_password", text("password")), OCRequestParameter("x_auth_mode", "client_auth") });
        return;
    }
    // OAuth 1.0a: the access token is only granted with the verifier of the authorisation.
    auto verifier = m_authorizeResponseQueryVars.find("oauth_verifier");
    if (verifier != m_authorizeResponseQueryVars.end())
        request.setOAuthParameterName_withValue("oauth_verifier", verifier->second);
}

std::optional<std::string> SHRTwitter::status() const
{
    return item->customValueForKey("status");
}

void SHRTwitter::setStatus(std::optional<std::string> status)
{
    item->setCustomValue_forKey(std::move(status), "status");
}

// MARK: Preparing the status

void SHRTwitter::show()
{
    // Each type sets the status before the form opens: an image uses its title and a text its own
    // text. A URL goes through the shortener, which opens the form when it finishes. Any other
    // type shows nothing.
    switch (item->shareType) {
    case SHRShareTypeURL:
        shortenURL();
        break;
    case SHRShareTypeImage:
        setStatus(item->title);
        showTwitterForm();
        break;
    case SHRShareTypeText:
        setStatus(item->itemText);
        showTwitterForm();
        break;
    default:
        break;
    }
}

void SHRTwitter::shortenURL()
{
    if (!item->url)
        return;
    // All three query values are escaped, and format=txt asks for a plain-text answer so that the
    // body is the link alone.
    auto shortener = shrServiceURL(kSHRShortenerService, "host",
        format("/v3/shorten?login=%@&apikey=%@&longUrl=%@&format=txt", ocURLEncodedString(shrServiceSetting(kSHRShortenerService, "login")),
            ocURLEncodedString(shrServiceSetting(kSHRShortenerService, "api_key")), shrPercentEncodeURL(item->url->absoluteString())));
    // Offline, or with no shortener host, the long unescaped link is used at once, after the
    // title.
    if (!SHR::connected() || !shortener) {
        setStatus(statusWithLink(item->title, unescapedAddress(*item->url)));
        showTwitterForm();
        return;
    }
    if (!quiet)
        SHRActivityIndicator::currentIndicator().displayActivity(shrLocalizedFormat("Shortening URL..."));
    // The callback holds a shared pointer, so the sharer stays alive until the answer arrives.
    auto self = sharedAs<SHRTwitter>();
    request = SHRRequest::initWithURL_params_delegate_isFinishedSelector_method_autostart(
        *shortener, std::nullopt, [self](SHRRequest& finished) { self->shortenURLFinished(finished); }, "GET", SHRRequest::Autostart::Yes);
}

void SHRTwitter::shortenURLFinished(SHRRequest& finished)
{
    SHRActivityIndicator::currentIndicator().hide();
    std::string answer = finished.getResult();
    // Line breaks are stripped before the answer is compared or parsed.
    std::erase_if(answer, [](char c) { return c == '\n' || c == '\r'; });
    const std::string longLink = unescapedAddress(*item->url);
    // The item's text takes precedence over its title as the words before the link.
    auto prefix = item->itemText ? item->itemText : item->title;

    // Only a plain 200 answer holding a web address stands for the link.
    std::optional<std::string> shortLink;
    if (finished.statusCode() == 200) {
        // The shortener's already-shortened reply keeps the original link. Any other 200 answer
        // must parse as an HTTP-family address with a host.
        if (answer == "ALREADY_A_BITLY_LINK") {
            shortLink = longLink;
        } else if (auto url = URL::parse(answer); url && url->isHTTPFamily() && !url->host().empty()) {
            shortLink = url->absoluteString();
        }
    }
    if (shortLink) {
        setStatus(statusWithLink(prefix, *shortLink));
    } else {
        AlertView::create(shrLocalizedFormat("Shorten URL Error"), shrLocalizedFormat("We could not shorten the URL."), {},
            shrLocalizedFormat("Continue"))
            ->show();
        setStatus(statusWithLink(prefix, longLink));
    }
    showTwitterForm();
}

void SHRTwitter::showTwitterForm()
{
    // The view is loaded before its text view is filled, and the counter is refreshed once both
    // the text and hasAttachment are in place.
    auto form = SHRTwitterForm::initWithNibName_bundle(sharedAs<SHRTwitter>());
    form->loadViewIfNeeded();
    form->textView()->setText(status().value_or(std::string()));
    form->hasAttachment = item->picture != nullptr;
    form->updateCounter();
    pushViewController_animated(form, false);
    SHR::currentHelper().showViewController(sharedAs<SHRTwitter>());
}

void SHRTwitter::sendForm(SHRTwitterForm& form)
{
    // The edited text replaces the stored status before sending is attempted.
    setStatus(form.textView()->text());
    tryToSend();
}

bool SHRTwitter::validate() const
{
    auto text = status();
    // Length is counted in UTF-16 units, not bytes. A missing or empty status never passes.
    return text && !text->empty() && text::utf16Length(*text) <= SHRTwitterForm::kStatusLimit;
}

// MARK: Sending

bool SHRTwitter::send()
{
    // Following runs before validation, and followMe clears the flag first, so a status that fails
    // validation does not trigger a second follow.
    if (xAuth && item->customBoolForSwitchKey("followMe"))
        followMe();
    // An invalid status goes back through show() instead of being sent; for a URL share, that
    // means shortening again.
    if (!validate()) {
        show();
        return false;
    }
    // An image share with no picture falls back to a status-only post.
    if (item->shareType == SHRShareTypeImage && item->picture)
        sendImage();
    else
        sendStatus();
    sendDidStart();
    return true;
}

void SHRTwitter::followMe()
{
    item->setCustomValue_forKey(std::nullopt, "followMe");
    const std::string account = shrServiceSetting(kSHRMicroBlogService, "account");
    // The account is escaped into the path. With no account or no API host, nothing is sent.
    auto url = shrServiceURL(kSHRMicroBlogService, "api_host", format("/1/friendships/create/%@.json", ocURLEncodedString(account)));
    if (account.empty() || !url)
        return;
    auto request
        = OCMutableURLRequest::initWithURL_consumer_token_realm_signatureProvider(*url, m_consumer, m_accessToken, std::nullopt, nullptr);
    request->setHTTPMethod("POST");
    // Its own fetcher, so that the share's request is not replaced.
    OCAsynchronousDataFetcher::asynchronousFetcherWithRequest(request, nullptr, nullptr)->start();
}

void SHRTwitter::sendStatus()
{
    // A missing API host is reported through the usual failure handler as a bad-URL error, so
    // every failure ends the same way.
    auto url = shrServiceURL(kSHRMicroBlogService, "api_host", "/1/statuses/update.json");
    if (!url) {
        OCServiceTicket ticket;
        sendStatusTicket_didFailWithError(ticket, net::urlError(net::URLErrorBadURL));
        return;
    }
    auto request
        = OCMutableURLRequest::initWithURL_consumer_token_realm_signatureProvider(*url, m_consumer, m_accessToken, std::nullopt, nullptr);
    request->setHTTPMethod("POST");
    // The status is the only parameter; a missing status is sent as empty text.
    request->setParameters({ OCRequestParameter("status", status().value_or(std::string())) });
    fetch(
        request, [this](OCServiceTicket& ticket, const Data& data) { sendStatusTicket_didFinishWithData(ticket, data); },
        [this](OCServiceTicket& ticket, const std::optional<Error>& error) { sendStatusTicket_didFailWithError(ticket, error); });
}

std::string SHRTwitter::errorMessageOfAnswer(const std::string& answer)
{
    // This is a plain text search, not JSON parsing. For example, {"error":"Rate limit"} gives
    // Rate limit, and with no closing quote the rest of the answer is returned.
    static constexpr std::string_view kMarker = "\"error\":\"";
    std::size_t start = answer.find(kMarker);
    if (start == std::string::npos)
        return "Unknown Error";
    start += kMarker.size();
    std::size_t end = answer.find('"', start);
    return answer.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void SHRTwitter::sendStatusTicket_didFinishWithData(OCServiceTicket& ticket, const Data& data)
{
    if (ticket.didSucceed) {
        sendDidFinish();
        return;
    }
    std::string message = errorMessageOfAnswer(std::string(data.begin(), data.end()));
    // These two messages are treated as an authentication failure, so the user is asked to
    // authorise again instead of being shown the text.
    if (message == "Invalid / used nonce" || message == "Could not authenticate with OAuth.") {
        sendDidFailShouldRelogin();
        return;
    }
    // Any other message becomes code 2 in this domain, with the message as its description.
    sendDidFailWithError(Error(kErrorDomain, 2, Dictionary { { kLocalizedDescriptionKey, Value(message) } }));
}

void SHRTwitter::sendStatusTicket_didFailWithError(OCServiceTicket&, const std::optional<Error>& error)
{
    // When no error object is given, a generic localised one is used.
    sendDidFailWithError(error.value_or(SHR::error(shrLocalizedFormat("There was an error while sharing"))));
}

// MARK: Images

Data SHRTwitter::jpegForUpload(const Image& image)
{
    // Example: if 0.9 gives 900000 bytes and 0.8 gives 650000, the 0.8 data is returned. If no
    // quality fits, the 0.1 result is kept. If an encoding fails, the last good data is returned,
    // which may be empty.
    Data best;
    // Whole tenths, so that the last step is exactly 0.1.
    for (int tenths = 9; tenths >= 1; --tenths) {
        auto jpeg = image.jpegData(tenths / 10.0);
        if (!jpeg.ok())
            break;
        best = jpeg.value();
        if (best.size() <= kImageSizeLimit)
            break;
    }
    return best;
}

void SHRTwitter::sendImage()
{
    // A new profile picture goes straight to the micro-blog, not to the image host.
    const bool profileUpdate = item->customValueForKey("profile_update").has_value();
    if (profileUpdate) {
        sendProfileImage();
        return;
    }
    auto verifyURL = shrServiceURL(kSHRMicroBlogService, "api_host", "/1/account/verify_credentials.json");
    auto uploadURL = shrServiceURL(kSHRImageHostService, "host", "/api/2/upload.xml");
    if (!verifyURL || !uploadURL) {
        OCServiceTicket ticket;
        sendImageTicket_didFailWithError(ticket, net::urlError(net::URLErrorBadURL));
        return;
    }
    // OAuth Echo: the image host checks the user with the micro-blog through this header.
    std::string realm
        = "http://" + verifyURL->host() + (verifyURL->port() ? ":" + std::to_string(*verifyURL->port()) : std::string()) + "/";
    OCMutableURLRequest verify(*verifyURL, m_consumer, m_accessToken, realm, nullptr);
    verify.setHTTPMethod("GET");
    // prepare() signs the GET request only so that its Authorization header can be taken; this
    // verify request is never sent itself.
    verify.prepare();
    std::string credentials = verify.urlRequest().valueForHTTPHeaderField("Authorization").value_or(std::string());

    auto upload
        = OCMutableURLRequest::initWithURL_consumer_token_realm_signatureProvider(*uploadURL, m_consumer, m_accessToken, realm, nullptr);
    upload->setHTTPMethod("POST");
    // These two headers name the verify URL and carry its signed header, which lets the host check
    // the user's credentials.
    upload->setValueForHTTPHeaderField(verifyURL->absoluteString(), "X-Auth-Service-Provider");
    upload->setValueForHTTPHeaderField(credentials, "X-Verify-Credentials-Authorization");
    const std::string boundary = makeMultipartBoundary();
    upload->setValueForHTTPHeaderField(format("multipart/form-data; boundary=%@", boundary), "Content-Type");

    Data body;
    // The JPEG goes first as "media" and the status second as "message". Each part ends with CRLF,
    // and the final boundary closes the body.
    appendText(body, format("--%@\r\n", boundary));
    appendText(body, "Content-Disposition: form-data; name=\"media\"; filename=\"upload.jpg\"\r\n");
    appendText(body, "Content-Type: image/jpg\r\n\r\n");
    Data jpeg = jpegForUpload(*item->picture);
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    appendText(body, "\r\n");
    appendText(body, format("--%@\r\n", boundary));
    appendText(body, "Content-Disposition: form-data; name=\"message\"\r\n\r\n");
    appendText(body, status().value_or(std::string()));
    appendText(body, "\r\n");
    appendText(body, format("--%@--\r\n", boundary));
    upload->urlRequest().setHTTPBody(std::move(body));

    fetch(
        upload, [this](OCServiceTicket& ticket, const Data& data) { sendImageTicket_didFinishWithData(ticket, data); },
        [this](OCServiceTicket& ticket, const std::optional<Error>& error) { sendImageTicket_didFailWithError(ticket, error); });
}

void SHRTwitter::sendProfileImage()
{
    // This uses the same multipart layout with a single "image" part, no status and no realm.
    auto url = shrServiceURL(kSHRMicroBlogService, "api_host", "/1/account/update_profile_image.json");
    if (!url) {
        OCServiceTicket ticket;
        sendImageTicket_didFailWithError(ticket, net::urlError(net::URLErrorBadURL));
        return;
    }
    auto upload
        = OCMutableURLRequest::initWithURL_consumer_token_realm_signatureProvider(*url, m_consumer, m_accessToken, std::nullopt, nullptr);
    upload->setHTTPMethod("POST");
    const std::string boundary = makeMultipartBoundary();
    upload->setValueForHTTPHeaderField(format("multipart/form-data; boundary=%@", boundary), "Content-Type");
    Data body;
    appendText(body, format("--%@\r\n", boundary));
    appendText(body, "Content-Disposition: form-data; name=\"image\"; filename=\"upload.jpg\"\r\n");
    appendText(body, "Content-Type: image/jpg\r\n\r\n");
    Data jpeg = jpegForUpload(*item->picture);
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    appendText(body, "\r\n");
    appendText(body, format("--%@--\r\n", boundary));
    upload->urlRequest().setHTTPBody(std::move(body));
    fetch(
        upload, [this](OCServiceTicket& ticket, const Data& data) { sendImageTicket_didFinishWithData(ticket, data); },
        [this](OCServiceTicket& ticket, const std::optional<Error>& error) { sendImageTicket_didFailWithError(ticket, error); });
}

std::optional<std::string> SHRTwitter::imageLinkOfAnswer(const std::string& answer)
{
    // Only the search runs on a lower-cased copy; the link is cut from the original answer, so its
    // case is kept. The offset 5 skips the five characters of "<url>".
    std::string lower = answer;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t open = lower.find("<url>");
    if (open == std::string::npos)
        return std::nullopt;
    open += 5;
    std::size_t close = lower.find("</url>", open);
    if (close == std::string::npos)
        return std::nullopt;
    return answer.substr(open, close - open);
}

void SHRTwitter::sendImageTicket_didFinishWithData(OCServiceTicket& ticket, const Data& data)
{
    if (!ticket.didSucceed) {
        sendDidFailWithError(SHR::error(shrLocalizedFormat("There was an error while sharing")));
        return;
    }
    // The share ends with the status that carries the image's link, when there is one.
    if (auto link = imageLinkOfAnswer(std::string(data.begin(), data.end()))) {
        // The link is appended to the edited status after a space, so "Nice" becomes "Nice
        // <link>", and the status goes out as a second request.
        setStatus(statusWithLink(status(), *link));
        sendStatus();
        return;
    }
    // An upload answer without a link ends the share with no status post.
    sendDidFinish();
}

void SHRTwitter::sendImageTicket_didFailWithError(OCServiceTicket&, const std::optional<Error>& error)
{
    sendDidFailWithError(error.value_or(SHR::error(shrLocalizedFormat("There was an error while sharing"))));
}
