#pragma once

// SHRNoteService: saves a link, a text, an image or a file as a new note in the user's
// default notebook of the note service. It talks to the service's user store and note
// store through the Thrift clients generated from NoteService.thrift (binary protocol
// over HTTP). The log-in check and the sending each run on a thread of their own and
// hand their outcome to the main thread, waiting until it is handled; every exception
// of the Thrift edge ends there as a failure report, never as a crash.
//
// The note's content is ENML built here: the title and text HTML-escaped, the link
// XML-escaped wherever it stands, and each attached resource named by the MD5 of its
// body, which is also the body hash the resource carries.

#include "sharing/SHRSharer.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace noteservice {
class AuthenticationResult;
class Note;
class NoteStoreClient;
class Resource;
}

class SHRNoteService : public SHRSharer {
public:
    static constexpr const char* kClientName = "Tellora Notes";
    static constexpr const char* kAnalyticsEvent = "SHAREWITH_EVERNOTE_EVENT";

    // How an exchange with the service ended.
    enum class Failure { None, Refused, VersionRefused, Network, Service };
    struct AuthenticationOutcome {
        std::shared_ptr<noteservice::AuthenticationResult> result;
        Failure failure { Failure::None };
        std::string message;
        // A user error of the service: its code and parameter.
        std::optional<int> userErrorCode;
        std::string parameter;
    };
    struct SendOutcome {
        bool success { false };
        std::string errorMessage;
        bool shouldRelogin { false };
    };

    std::string sharerId() const override { return "SHRNoteService"; }
    std::string sharerTitle() const override;
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canShareFile() const override { return true; }
    std::vector<std::string> missingSettings() const override;
    std::vector<SHRFormFieldSettings> authorizationFormFields() const override;
    std::optional<std::string> authorizationFormCaption() const override;
    std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int type) const override;

    void authorizationFormValidate(SHRFormController& form) override;
    bool send() override;

    // The service exchanges; they block and run on the worker threads.
    static AuthenticationOutcome getAuthenticationResultForUsername_password(const std::string& username, const std::string& password);
    static std::optional<std::string> defaultNoteBookFromNoteStore_authToken(
        noteservice::NoteStoreClient& noteStore, const std::string& token);
    static SendOutcome sendNote(const SHRItem& item, const std::string& username, const std::string& password);

    // The note the item becomes (without its creation time): a prepared note of an
    // SHRNoteServiceItem with what it lacks filled from the item, else a new one.
    static noteservice::Note noteForItem(const SHRItem& item);
    // Fills each JPEG resource that has only a source address with the picture found
    // there, and puts its media element where the content showed that picture; a failed
    // download leaves the resource as it was. Blocks: worker threads only.
    static void downloadSourceResources(noteservice::Note& note);
    static std::string enMediaTagWithResource_width_height(const noteservice::Resource& resource, double width, double height);
    // The text of a user error of the service, and whether it asks for a new log-in.
    static std::pair<std::string, bool> userErrorText(int errorCode);

    // Results on the main thread.
    void authFinished(const AuthenticationOutcome& outcome);
    void handleSendOutcome(const SendOutcome& outcome);
};
