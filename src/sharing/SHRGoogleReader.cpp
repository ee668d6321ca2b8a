/*
 * Logs in to the feed reader service with e-mail and password, keeps the name=value lines of the
 * answer as an in-memory session, then shares a link as a note in two requests: one for an edit
 * token signed with the session, one posting the note with that token. Each request goes through
 * startRequest with a callback that casts the sharer back to this class and calls the next step,
 * so control runs authFinished, tokenFinished, sendWithToken and sendFinished in turn. The
 * m_sendAfterLogin flag, shared by send and authFinished, marks a log-in that send began itself.
 * It decides whether a finished log-in reports to the form or resumes the share, and it keeps
 * sendDidStart from being reported twice.
 */
#include "sharing/SHRGoogleReader.h"

#include "platform/foundation/DateFormat.h"
#include "sharing/SHR.h"
#include "sharing/SHRActivityIndicator.h"
#include "sharing/SHRFormController.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRRequest.h"
#include "sharing/SHRServiceSettings.h"

#include <cmath>

using namespace platform;

namespace {

// The name and version, percent-encoded, make up the source parameter of the log-in, and the name
// is also the source title of each note.
constexpr const char* kApplicationName = "Lumorande App";
constexpr const char* kApplicationVersion = "0.2.1";

}

std::vector<std::string> SHRGoogleReader::missingSettings() const
{
    return shrServiceMissingSettings(kSHRFeedReaderService, { "host" });
}

std::vector<SHRFormFieldSettings> SHRGoogleReader::authorizationFormFields() const
{
    return {
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Email"), "email", SHRFormFieldType::Text, std::nullopt),
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Password"), "password", SHRFormFieldType::Password, std::nullopt),
    };
}

std::optional<std::string> SHRGoogleReader::authorizationFormCaption() const
{
    return shrLocalizedFormat("Create a free account at %@", shrServiceSetting(kSHRFeedReaderService, "signup_site"));
}

// Share fields exist only for links: a note prefilled with the item's text, and a public switch
// that starts off ("0").
std::optional<std::vector<SHRFormFieldSettings>> SHRGoogleReader::shareFormFieldsForType(int type) const
{
    if (type != SHRShareTypeURL)
        return std::nullopt;
    return std::vector<SHRFormFieldSettings> {
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Note"), "text", SHRFormFieldType::Text, item->itemText),
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Public"), "share", SHRFormFieldType::Switch, "0"),
    };
}

// MARK: Log-in

void SHRGoogleReader::authorizationFormValidate(SHRFormController& form)
{
    if (!quiet)
        SHRActivityIndicator::currentIndicator().displayActivity(shrLocalizedFormat("Logging In..."));
    // Holds on to the form while the log-in request runs, since authFinished answers it later.
    pendingForm = form.sharedAs<SHRFormController>();
    // A log-in from the form is not part of a share, so authFinished reports to the form instead
    // of resuming a send.
    m_sendAfterLogin = false;
    getSession_password(formValue(form, "email"), formValue(form, "password"));
}

void SHRGoogleReader::getSession_password(const std::string& email, const std::string& password)
{
    std::string source = format("Sharing-%@-%@", shrPercentEncodeString(kApplicationName), shrPercentEncodeString(kApplicationVersion));
    // Every field is percent-encoded so that an & or = in the credentials cannot split the form
    // body.
    startRequest(shrServiceURL(kSHRFeedReaderService, "host", "/accounts/ClientLogin"),
        format("service=reader&source=%@&Email=%@&Passwd=%@&accountType=GOOGLE", source, shrPercentEncodeString(email),
            shrPercentEncodeString(password)),
        [](SHRPasswordSharer& self, SHRRequest& finished) { static_cast<SHRGoogleReader&>(self).authFinished(finished); });
}

void SHRGoogleReader::authFinished(SHRRequest& finished)
{
    // Read before anything can change it; it picks whether the outcome goes to the log-in form or
    // to the share in progress.
    const bool sending = m_sendAfterLogin;
    if (!sending)
        SHRActivityIndicator::currentIndicator().hide();

    // The answer is read as name=value lines, e.g. "Auth=abc\r\nSID=xyz" gives {Auth: abc, SID:
    // xyz}; a line with no '=' or with a second '=' is skipped, and a trailing carriage return is
    // dropped so CRLF and LF answers parse alike.
    std::map<std::string, std::string> parsed;
    const std::string& answer = finished.getResult();
    std::size_t at = 0;
    while (at < answer.size()) {
        std::size_t end = answer.find('\n', at);
        if (end == std::string::npos)
            end = answer.size();
        std::string line = answer.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t equals = line.find('=');
        if (equals != std::string::npos && line.find('=', equals + 1) == std::string::npos)
            parsed[line.substr(0, equals)] = line.substr(equals + 1);
        at = end + 1;
    }

    // The old session is dropped first, so a failed log-in leaves none and the next send logs in
    // again.
    m_session.clear();
    // Success needs both a successful request and an Auth entry; the whole parsed map then becomes
    // the session that signRequest sends back.
    if (finished.success() && parsed.contains("Auth")) {
        m_session = std::move(parsed);
        if (sending)
            tryToSend();
        else
            loginSucceeded();
        return;
    }

    std::string message;
    bool refused = false;
    if (failedOnNetwork(finished)) {
        message = networkError(finished).localizedDescription();
    } else if (auto error = parsed.find("Error"); error != parsed.end()) {
        // Only BadAuthentication counts as refused credentials; any other Error value is shown as
        // it stands.
        refused = error->second == "BadAuthentication";
        message = refused ? shrLocalizedFormat("Incorrect username and password") : error->second;
    } else {
        message = shrLocalizedFormat("There was an error logging into Google Reader");
    }
    if (!sending) {
        loginFailed(message);
        return;
    }
    // The share that asked for this log-in ends here.
    m_sendAfterLogin = false;
    // Refused credentials ask the share to log in again, a network failure passes its error on,
    // and anything else becomes an error carrying the message.
    if (refused)
        sendDidFailShouldRelogin();
    else if (failedOnNetwork(finished))
        sendDidFailWithError(networkError(finished));
    else
        sendDidFailWithError(SHR::error(message));
}

// MARK: Sending

bool SHRGoogleReader::send()
{
    // An item that fails validation returns false before any request or start report.
    if (!validateItem())
        return false;
    // Saved before it changes, because a send that authFinished resumes after its own log-in has
    // already reported its start.
    const bool wasSendingAfterLogin = m_sendAfterLogin;
    if (!m_session.empty()) {
        m_sendAfterLogin = false;
        // The current time in whole seconds becomes the ck value, e.g. 1700000000.7 gives
        // ck=1700000000.
        long long now = static_cast<long long>(std::floor(currentDate().secondsSince1970));
        startRequest(
            shrServiceURL(kSHRFeedReaderService, "host", format("/reader/api/0/token?ck=%lld", now)), std::nullopt,
            [](SHRPasswordSharer& self, SHRRequest& finished) { static_cast<SHRGoogleReader&>(self).tokenFinished(finished); },
            signRequest());
    } else {
        // Without a session it logs in with the stored credentials first; authFinished sees the
        // flag and calls tryToSend once the session exists.
        m_sendAfterLogin = true;
        getSession_password(storedValue("email"), storedValue("password"));
    }
    if (!wasSendingAfterLogin)
        sendDidStart();
    return true;
}

// All session entries go into one Cookie header in the map's key order, e.g. {Auth: a, SID: s}
// gives "Auth=a; SID=s", and the Auth entry also goes into an Authorization header; an empty
// session sets neither header.
net::HTTPHeaders SHRGoogleReader::signRequest() const
{
    net::HTTPHeaders headers;
    std::string cookies;
    for (auto& [name, value] : m_session) {
        if (!cookies.empty())
            cookies += "; ";
        cookies.append(name).append("=").append(value);
    }
    if (!cookies.empty())
        headers.set("Cookie", cookies);
    auto auth = m_session.find("Auth");
    if (auth != m_session.end())
        headers.set("Authorization", format("GoogleLogin auth=%@", auth->second));
    return headers;
}

void SHRGoogleReader::tokenFinished(SHRRequest& finished)
{
    if (finished.success()) {
        // The token is the whole body of a successful answer, passed on unchanged.
        sendWithToken(finished.getResult());
        return;
    }
    if (failedOnNetwork(finished)) {
        sendDidFailWithError(networkError(finished));
        return;
    }
    sendDidFailWithError(SHR::error(shrLocalizedFormat("There was a problem authenticating your account.")));
}

void SHRGoogleReader::sendWithToken(const std::string& token)
{
    // Every text field is percent-encoded, the link with the URL encoding; share is "true" only
    // when the item's switch value is "1".
    std::string body = format("T=%@&linkify=false&snippet=%@&srcTitle=%@&srcUrl=%@&title=%@&url=%@&share=%@", shrPercentEncodeString(token),
        shrPercentEncodeString(item->itemText), shrPercentEncodeString(kApplicationName),
        shrPercentEncodeString(shrServiceSetting(kSHRFeedReaderService, "maker_site")), shrPercentEncodeString(item->title),
        shrPercentEncodeURL(item->url->absoluteString()), item->customBoolForSwitchKey("share") ? "true" : "");
    startRequest(
        shrServiceURL(kSHRFeedReaderService, "host", "/reader/api/0/item/edit"), body,
        [](SHRPasswordSharer& self, SHRRequest& finished) { static_cast<SHRGoogleReader&>(self).sendFinished(finished); }, signRequest());
}

void SHRGoogleReader::sendFinished(SHRRequest& finished)
{
    // Ends the share with success, the network error, or a general error about saving the note.
    if (finished.success())
        sendDidFinish();
    else if (failedOnNetwork(finished))
        sendDidFailWithError(networkError(finished));
    else
        sendDidFailWithError(SHR::error(shrLocalizedFormat("There was a problem saving your note.")));
}
