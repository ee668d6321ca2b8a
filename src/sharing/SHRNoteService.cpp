/*
 * Shares an item to the note service over the Thrift binary protocol carried by HTTP. Log-in from
 * the authorization form and each send run on a detached worker: the worker talks to the user
 * store and note store, then onMain brings the outcome back to the main thread, where authFinished
 * saves or keeps the form and handleSendOutcome reports to the sharer core. A send logs in afresh
 * with the stored credentials, builds the note from the item or its prepared note, picks the
 * default notebook, fills pictures named by source address, and creates the note. Exceptions from
 * the client are turned into outcome values and do not leave the worker.
 */
#include "sharing/SHRNoteService.h"

#include "analytics/AnalyticsSession.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/graphics/Image.h"
#include "platform/net/URLConnection.h"
#include "platform/security/Digest.h"
#include "platform/ui/AlertView.h"
#include "sharing/NoteServiceHTTPTransport.h"
#include "sharing/SHR.h"
#include "sharing/SHRActivityIndicator.h"
#include "sharing/SHRFormController.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRNoteServiceItem.h"
#include "sharing/SHRServiceSettings.h"
#include "utilities/NSStringLMNSStringHTMLAdditions.h"
#include "utilities/NSStringXMLEntities.h"

#include "noteservice/NoteService_constants.h"
#include "noteservice/NoteStore.h"
#include "noteservice/UserStore.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TTransportException.h>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace platform;
using apache::thrift::TException;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TTransportException;

namespace {

// A note's picture is fetched whole into memory: a larger body is no picture of a page.
constexpr std::uint64_t kMaxSourcePictureBytes = 16 * 1024 * 1024;

// Each answer's size sets the string and container limits, so no length inside an answer can claim
// more than the answer holds; a 70000-byte answer allows at most 70000 either way.
std::shared_ptr<TBinaryProtocol> binaryProtocol(const net::URL& url)
{
    auto transport = std::make_shared<NoteServiceHTTPTransport>(url);
    // Non-strict message headers, as the service's clients write them.
    auto protocol = std::make_shared<TBinaryProtocol>(transport, 0, 0, false, false);
    // The protocol owns the transport, so the transport reaches it without owning it.
    transport->onAnswer = [reader = protocol.get()](std::size_t size) {
        // Clamped into int32 and kept at least 1, since a Thrift limit of 0 means no limit at all.
        int32_t limit = static_cast<int32_t>(std::min<std::size_t>(size, INT32_MAX));
        reader->setStringSizeLimit(std::max<int32_t>(limit, 1));
        reader->setContainerSizeLimit(std::max<int32_t>(limit, 1));
    };
    return protocol;
}

std::optional<net::URL> userStoreURL()
{
    return shrServiceURL(kSHRNotesService, "host", "/edam/user");
}

std::optional<net::URL> noteStoreURL(const std::string& shardId)
{
    // The shard id is escaped so it stays a single path segment.
    return shrServiceURL(kSHRNotesService, "host", "/edam/note/" + escapeComponent(shardId));
}

std::string xmlEscaped(std::string_view text)
{
    return NSStringXMLEntities::stringByEncodingXMLEntities(text);
}

std::string htmlEscaped(std::string_view text)
{
    return NSStringLMNSStringHTMLAdditions::lmx_stringByEscapingForHTML(text);
}

// The resource carries the raw MD5 of its body while en-media tags use the hex MD5 of the same
// body, so a tag names its resource.
noteservice::Resource resourceWithBody(std::string body, const std::string& mime)
{
    noteservice::Data data;
    data.__set_bodyHash(std::string(reinterpret_cast<const char*>(md5(body).data()), digestLength(DigestAlgorithm::MD5)));
    data.__set_size(static_cast<int32_t>(body.size()));
    data.__set_body(body);
    noteservice::Resource resource;
    resource.__set_data(data);
    resource.__set_mime(mime);
    return resource;
}

// Runs on the main thread and waits there, so that the sharer's last reference is let go
// on the main thread, never on a worker.
void onMain(std::shared_ptr<SHRNoteService> sharer, std::function<void(SHRNoteService&)> call)
{
    // The sharer sits in a shared slot that every copy of the closure points to; moving it out on
    // the main thread leaves the slot empty, so only that call holds it, and an already empty slot
    // skips the call.
    auto holder = std::make_shared<std::shared_ptr<SHRNoteService>>(std::move(sharer));
    RunLoop::performOnMain(
        [holder, call = std::move(call)] {
            auto keep = std::move(*holder);
            if (keep)
                call(*keep);
        },
        RunLoop::Wait::Yes);
}

}

std::string SHRNoteService::sharerTitle() const
{
    return shrLocalizedFormat("note service");
}

std::vector<std::string> SHRNoteService::missingSettings() const
{
    return shrServiceMissingSettings(kSHRNotesService, { "host", "consumer_key", "consumer_secret", "dtd_host" });
}

std::vector<SHRFormFieldSettings> SHRNoteService::authorizationFormFields() const
{
    // These two labels are used as they stand, not looked up.
    return {
        SHRFormFieldSettings::label_key_type_start("Username", "username", SHRFormFieldType::Text, std::nullopt),
        SHRFormFieldSettings::label_key_type_start("Password", "password", SHRFormFieldType::Password, std::nullopt),
    };
}

std::optional<std::string> SHRNoteService::authorizationFormCaption() const
{
    return shrLocalizedFormat("Create a free account at %@", shrServiceSetting(kSHRNotesService, "signup_site"));
}

// The share type is ignored: every item gets title and tags, prefilled from the item.
std::optional<std::vector<SHRFormFieldSettings>> SHRNoteService::shareFormFieldsForType(int) const
{
    return std::vector<SHRFormFieldSettings> {
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Title"), "title", SHRFormFieldType::Text, item->title),
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Tags"), "tags", SHRFormFieldType::Text, item->tags),
    };
}

// MARK: Log-in

SHRNoteService::AuthenticationOutcome SHRNoteService::getAuthenticationResultForUsername_password(
    const std::string& username, const std::string& password)
{
    // Checks the client version before sending credentials; the consumer key and secret come from
    // the service settings.
    AuthenticationOutcome outcome;
    auto url = userStoreURL();
    // Without a service address nothing is asked, and the failure counts as a network one.
    if (!url) {
        outcome.failure = Failure::Network;
        outcome.message = shrLocalizedFormat("There was a problem sharing with note service");
        return outcome;
    }
    try {
        noteservice::UserStoreClient userStore(binaryProtocol(*url));
        if (!userStore.checkVersion(
                kClientName, noteservice::g_NoteService_constants.VERSION_MAJOR, noteservice::g_NoteService_constants.VERSION_MINOR)) {
            outcome.failure = Failure::VersionRefused;
            outcome.message = shrLocalizedFormat("Note Service version is too old.");
            return outcome;
        }
        auto result = std::make_shared<noteservice::AuthenticationResult>();
        userStore.authenticate(*result, username, password, shrServiceSetting(kSHRNotesService, "consumer_key"),
            shrServiceSetting(kSHRNotesService, "consumer_secret"));
        // An answer counts only with a user and a non-empty token; anything else is a refusal
        // without message.
        if (result->__isset.user && !result->authenticationToken.empty()) {
            outcome.result = std::move(result);
        } else {
            outcome.failure = Failure::Refused;
        }
    } catch (const noteservice::UserError& error) {
        outcome.failure = Failure::Refused;
        outcome.message = userErrorText(error.errorCode).first;
        outcome.userErrorCode = error.errorCode;
        outcome.parameter = error.parameter;
    } catch (const noteservice::SystemError& error) {
        outcome.failure = Failure::Service;
        outcome.message = error.message.empty() ? shrLocalizedFormat("Internal note service Error") : error.message;
    } catch (const TTransportException& error) {
        outcome.failure = Failure::Network;
        outcome.message = error.what();
    } catch (const std::exception&) {
        outcome.failure = Failure::Service;
        outcome.message = shrLocalizedFormat("Unknown error from note service");
    } catch (...) {
        outcome.failure = Failure::Service;
        outcome.message = shrLocalizedFormat("Unknown error from note service");
    }
    return outcome;
}

// Form values are read here on the main thread and handed to the worker by value; a missing or
// non-string value counts as empty. The form stays pending until the answer comes back.
void SHRNoteService::authorizationFormValidate(SHRFormController& form)
{
    if (!quiet)
        SHRActivityIndicator::currentIndicator().displayActivity(shrLocalizedFormat("Logging In..."));
    pendingForm = form.sharedAs<SHRFormController>();
    auto values = form.formValues();
    auto text = [&](const char* key) {
        auto found = values.find(key);
        return found != values.end() && found->second.isString() ? found->second.asString() : std::string();
    };
    std::string username = text("username");
    std::string password = text("password");
    // The worker's reference keeps the sharer alive until onMain releases it on the main thread.
    Thread::detach("note service log-in", [self = sharedAs<SHRNoteService>(), username, password]() mutable {
        auto outcome = getAuthenticationResultForUsername_password(username, password);
        onMain(std::move(self), [outcome](SHRNoteService& sharer) { sharer.authFinished(outcome); });
    });
}

void SHRNoteService::authFinished(const AuthenticationOutcome& outcome)
{
    // The indicator is hidden even when quiet kept it from being shown.
    SHRActivityIndicator::currentIndicator().hide();
    if (outcome.result) {
        // Moving out clears pendingForm, so the form is saved once.
        if (auto form = std::move(pendingForm))
            form->saveForm();
        return;
    }
    // The form stays open and keeps this sharer; the next try makes it pending again.
    pendingForm.reset();
    switch (outcome.failure) {
    case Failure::VersionRefused:
        showAlert(shrLocalizedFormat("Note Service Error"), outcome.message);
        break;
    case Failure::Refused:
        showAlert(shrLocalizedFormat("Login Error"), shrLocalizedFormat("Your username and password did not match"));
        break;
    default:
        // The service could not be asked: the credentials were not refused.
        showAlert(shrLocalizedFormat("Login Error"), outcome.message);
        break;
    }
}

// MARK: The note

std::string SHRNoteService::enMediaTagWithResource_width_height(const noteservice::Resource& resource, double width, double height)
{
    // Size attributes appear only when both sides are positive, rounded to whole numbers: 800 by
    // 600 gives height="600" width="800" with a trailing space before hash.
    std::string size = width > 0 && height > 0 ? format("height=\"%.0f\" width=\"%.0f\" ", height, width) : std::string();
    return format("<en-media type=\"%@\" %@hash=\"%@\"/>", xmlEscaped(resource.mime), size, md5Hex(resource.data.body));
}

noteservice::Note SHRNoteService::noteForItem(const SHRItem& item)
{
    // A prepared note is the start; the item fills only what it leaves out.
    noteservice::Note note;
    if (auto prepared = dynamic_cast<const SHRNoteServiceItem*>(&item); prepared && prepared->note)
        note = *prepared->note;
    // Resources and attributes already in the prepared note are kept and new ones appended after
    // them.
    std::vector<noteservice::Resource> resources = note.__isset.resources ? note.resources : std::vector<noteservice::Resource>();
    noteservice::NoteAttributes attributes = note.__isset.attributes ? note.attributes : noteservice::NoteAttributes();
    // A source address already set is kept here, but building the content below replaces it with
    // the item's address.
    if (!attributes.__isset.sourceURL && item.url)
        attributes.__set_sourceURL(item.url->absoluteString());

    // A non-empty item title overrides the prepared one; otherwise the prepared title stays, or
    // "Untitled" is used.
    if (item.title && !item.title->empty())
        note.__set_title(*item.title);
    else if (!note.__isset.title)
        note.__set_title(shrLocalizedFormat("Untitled"));

    if (!note.__isset.tagNames && item.tags) {
        std::vector<std::string> tags;
        std::size_t at = 0;
        // Splits on single spaces and drops empty pieces; the <= lets the last piece after a space
        // be read. "a  b " gives a and b: the doubled and trailing spaces yield empty pieces that
        // are skipped.
        while (at <= item.tags->size()) {
            std::size_t end = item.tags->find(' ', at);
            if (end == std::string::npos)
                end = item.tags->size();
            if (end > at)
                tags.push_back(item.tags->substr(at, end - at));
            at = end + 1;
        }
        if (!tags.empty())
            note.__set_tagNames(tags);
    }

    // Content is built only when the prepared note has none, so a prepared body is sent unchanged.
    if (!note.__isset.content) {
        std::string content
            = format("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE en-note SYSTEM \"%@\">"
                     "<en-note style=\"word-wrap: break-word; -webkit-nbsp-mode: space; -webkit-line-break: after-white-space;\">",
                xmlEscaped(format("http://%@/pub/enml2.dtd", shrServiceSetting(kSHRNotesService, "dtd_host"))));
        if (item.url) {
            // The escaped address serves as both link target and link text.
            std::string link = xmlEscaped(item.url->absoluteString());
            if (item.title && !item.title->empty())
                content += format("<h1><a href=\"%@\">%@</a></h1>", link, htmlEscaped(*item.title));
            content += format("<p><a href=\"%@\">%@</a></p>", link, link);
            attributes.__set_sourceURL(item.url->absoluteString());
        } else if (item.title && !item.title->empty()) {
            content += format("<h1>%@</h1>", htmlEscaped(*item.title));
        }
        if (item.itemText) {
            std::string text;
            // Each CR and each LF becomes <br/> after escaping, so a CR LF pair gives two breaks.
            for (char c : htmlEscaped(*item.itemText)) {
                if (c == '\n' || c == '\r')
                    text += "<br/>";
                else
                    text += c;
            }
            content += format("<p>%@</p>", text);
        }
        if (item.picture) {
            // JPEG quality 0.6; a failed encoding leaves the picture out of note and resources.
            auto jpeg = item.picture->jpegData(0.6);
            if (jpeg.ok()) {
                auto resource = resourceWithBody(std::string(jpeg.value().begin(), jpeg.value().end()), "image/jpeg");
                content += format(
                    "<p>%@</p>", enMediaTagWithResource_width_height(resource, item.picture->pixelWidth(), item.picture->pixelHeight()));
                resources.push_back(std::move(resource));
            }
        }
        if (item.data) {
            auto resource
                = resourceWithBody(std::string(item.data->begin(), item.data->end()), item.mimeType.value_or("application/octet-stream"));
            // Zero sizes give a tag without height and width.
            content += format("<p>%@</p>", enMediaTagWithResource_width_height(resource, 0, 0));
            resources.push_back(std::move(resource));
        }
        content += "</en-note>";
        note.__set_content(content);
    }
    // Set even when empty, so the sent note carries both fields.
    note.__set_resources(resources);
    note.__set_attributes(attributes);
    return note;
}

// Fills JPEG resources that have a source address but no body. The download is capped at 16 MiB
// and must decode as an image; any failing step skips that resource without error. Each exact <img
// src="address" /> in the content is then replaced by an en-media tag with the picture's pixel
// size.
void SHRNoteService::downloadSourceResources(noteservice::Note& note)
{
    if (!note.__isset.resources)
        return;
    for (auto& resource : note.resources) {
        const bool hasData = resource.__isset.data && resource.data.__isset.body;
        const std::string source
            = resource.__isset.attributes && resource.attributes.__isset.sourceURL ? resource.attributes.sourceURL : std::string();
        if (hasData || source.empty() || resource.mime != "image/jpeg")
            continue;
        auto url = net::URL::parse(source);
        if (!url)
            continue;
        net::URLRequest request(*url);
        request.setMaximumBodyLength(kMaxSourcePictureBytes);
        auto fetched = net::URLConnection::sendSynchronousRequest(request);
        if (fetched.error || !fetched.response || fetched.response->statusCode() >= 400)
            continue;
        auto image = Image::decode(fetched.data);
        if (!image.ok())
            continue;
        auto filled = resourceWithBody(std::string(fetched.data.begin(), fetched.data.end()), resource.mime);
        resource.__set_data(filled.data);
        const int width = image.value()->pixelWidth();
        const int height = image.value()->pixelHeight();
        if (note.__isset.content) {
            const std::string placeholder = format("<img src=\"%@\" />", source);
            const std::string media = enMediaTagWithResource_width_height(resource, width, height);
            // The search resumes after the inserted tag, so it is not scanned again.
            for (std::size_t at = note.content.find(placeholder); at != std::string::npos;
                 at = note.content.find(placeholder, at + media.size()))
                note.content.replace(at, placeholder.size(), media);
        }
    }
}

// Answers the first notebook flagged as default, or nothing when none is.
std::optional<std::string> SHRNoteService::defaultNoteBookFromNoteStore_authToken(
    noteservice::NoteStoreClient& noteStore, const std::string& token)
{
    std::vector<noteservice::Notebook> notebooks;
    noteStore.listNotebooks(notebooks, token);
    for (auto& notebook : notebooks) {
        if (notebook.__isset.defaultNotebook && notebook.defaultNotebook)
            return notebook.guid;
    }
    return std::nullopt;
}

// The flag says whether the stored log-in should be renewed; only codes 8 and 9 set it, and
// unlisted codes get the unknown-error text.
std::pair<std::string, bool> SHRNoteService::userErrorText(int errorCode)
{
    switch (errorCode) {
    case 2:
        return { shrLocalizedFormat("Invalid format"), false };
    case 3:
        return { shrLocalizedFormat("Permission Denied"), false };
    case 4:
        return { shrLocalizedFormat("Internal note service Error"), false };
    case 5:
        return { shrLocalizedFormat("Data Required"), false };
    case 7:
        return { shrLocalizedFormat("Quota Reached"), false };
    case 8:
        return { shrLocalizedFormat("Invalid Auth"), true };
    case 9:
        return { shrLocalizedFormat("Auth Expired"), true };
    case 10:
        return { shrLocalizedFormat("Data Conflict"), false };
    default:
        return { shrLocalizedFormat("Unknown error from note service"), false };
    }
}

// Logs in afresh for each note with the credentials given, and starts from a generic message so
// every early return carries one.
SHRNoteService::SendOutcome SHRNoteService::sendNote(const SHRItem& item, const std::string& username, const std::string& password)
{
    SendOutcome outcome;
    const std::string generic = shrLocalizedFormat("There was a problem sharing with note service");
    outcome.errorMessage = generic;
    try {
        auto login = getAuthenticationResultForUsername_password(username, password);
        if (!login.result) {
            if (login.userErrorCode) {
                auto [text, relogin] = userErrorText(*login.userErrorCode);
                outcome.errorMessage = shrLocalizedFormat("Note Service Error on %@: %@", login.parameter, text);
                outcome.shouldRelogin = relogin;
            } else if (login.failure == Failure::Refused) {
                // An answer without a user or a token: the stored log-in no longer works.
                outcome.shouldRelogin = true;
            } else if (login.failure == Failure::Network) {
                // A network failure passes its own message; a service failure keeps the generic
                // one.
                outcome.errorMessage = login.message;
            }
            return outcome;
        }
        auto url = noteStoreURL(login.result->user.shardId);
        // A missing note store address returns with the generic message.
        if (!url)
            return outcome;
        noteservice::NoteStoreClient noteStore(binaryProtocol(*url));
        const std::string& token = login.result->authenticationToken;

        auto note = noteForItem(item);
        // A notebook set in the prepared note is kept; otherwise the default one is looked up, and
        // without one none is set.
        if (!note.__isset.notebookGuid) {
            if (auto notebook = defaultNoteBookFromNoteStore_authToken(noteStore, token))
                note.__set_notebookGuid(*notebook);
        }
        downloadSourceResources(note);
        // Seconds are floored before scaling to milliseconds: 12.9 seconds becomes 12000.
        note.__set_created(static_cast<int64_t>(std::floor(currentDate().secondsSince1970)) * 1000);
        noteservice::Note created;
        noteStore.createNote(created, token, note);
        outcome.success = true;
        outcome.errorMessage.clear();
    } catch (const noteservice::UserError& error) {
        auto [text, relogin] = userErrorText(error.errorCode);
        outcome.errorMessage = shrLocalizedFormat("Note Service Error on %@: %@", error.parameter, text);
        outcome.shouldRelogin = relogin;
    } catch (const TTransportException& error) {
        outcome.errorMessage = error.what();
    } catch (...) {
        // Protocol, application and not-found errors, and anything else the client throws.
        outcome.errorMessage = generic;
    }
    return outcome;
}

// MARK: Sending

bool SHRNoteService::send()
{
    // An invalid item stops before the event is tagged or the start reported.
    if (!validateItem())
        return false;
    AnalyticsSession::sharedAnalyticsSession().tagEvent(kAnalyticsEvent);
    sendDidStart();
    // The worker gets its own copy of the item and the stored credentials: nothing it
    // reads changes under it.
    std::shared_ptr<SHRItem> snapshot;
    if (auto prepared = std::dynamic_pointer_cast<SHRNoteServiceItem>(item)) {
        auto copy = std::make_shared<SHRNoteServiceItem>(*prepared);
        // A new note object is made so the worker does not share the caller's note.
        if (prepared->note)
            copy->note = std::make_shared<noteservice::Note>(*prepared->note);
        snapshot = copy;
    } else {
        snapshot = std::make_shared<SHRItem>(*item);
    }
    // Missing stored credentials are passed on as empty strings.
    std::string username = getAuthValueForKey("username").value_or(std::string());
    std::string password = getAuthValueForKey("password").value_or(std::string());
    Thread::detach("note service send", [self = sharedAs<SHRNoteService>(), snapshot, username, password]() mutable {
        auto outcome = sendNote(*snapshot, username, password);
        onMain(std::move(self), [outcome](SHRNoteService& sharer) { sharer.handleSendOutcome(outcome); });
    });
    return true;
}

void SHRNoteService::handleSendOutcome(const SendOutcome& outcome)
{
    // Success is checked first, then a renewal request, and only then a plain error with the
    // outcome's message.
    if (outcome.success)
        sendDidFinish();
    else if (outcome.shouldRelogin)
        sendDidFailShouldRelogin();
    else
        sendDidFailWithError(SHR::error(outcome.errorMessage));
}
