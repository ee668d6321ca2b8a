#pragma once

// SHRSharer: the base of every sharing service. It carries one share through its life:
// authorisation (a login form whose values go to the keychain), an optional share form,
// the offline test, the service's own send, and the report of the outcome to its delegate
// and as four notifications on the default centre, with the sharer as object. A sharer's
// identifier is its class name; sharers are made by that name from the registry below.
//
// The delegate is the sharer itself unless another is set: it shows the activity display
// and the alerts unless the sharer is quiet.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/ui/AlertView.h"
#include "sharing/SHRFormFieldSettings.h"
#include "sharing/SHRNavigationController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Image;
}

class SHRFormController;
class SHRItem;
class SHRRequest;
class SHRSharer;

inline constexpr const char* kSHRSendDidStartNotification = "SHRSendDidStartNotification";
inline constexpr const char* kSHRSendDidFinish = "SHRSendDidFinish";
inline constexpr const char* kSHRSendDidFailWithError = "SHRSendDidFailWithError";
inline constexpr const char* kSHRSendDidCancel = "SHRSendDidCancel";

class SHRSharerDelegate {
public:
    virtual ~SHRSharerDelegate() = default;
    virtual void sharerStartedSending(SHRSharer&) { }
    virtual void sharerFinishedSending(SHRSharer&) { }
    virtual void sharer_failedWithError_shouldRelogin(SHRSharer&, const platform::Error&, bool) { }
    virtual void sharerCancelledSending(SHRSharer&) { }
};

enum class SHRPendingAction : std::int32_t { None = 0, Share = 1, SendAfterRefresh = 2 };

class SHRSharer : public SHRNavigationController, public SHRSharerDelegate {
public:
    using Factory = std::function<std::shared_ptr<SHRSharer>()>;

    // The class registry: sharers are made by identifier (class name).
    static void registerSharerClass(const std::string& sharerId, Factory factory);
    static std::shared_ptr<SHRSharer> sharerNamed(const std::string& sharerId);

    template<typename T>
    static std::shared_ptr<T> make()
    {
        auto sharer = std::make_shared<T>();
        sharer->init();
        return sharer;
    }

    // Starts a share of the item with a sharer of this identifier, pushing it onto the
    // favourites of the item's type; nothing when no such sharer exists.
    static std::shared_ptr<SHRSharer> shareItem(const std::string& sharerId, std::shared_ptr<SHRItem> item);

    // Start a share of a new item with a sharer of this identifier, leaving the favourites
    // alone; nothing when no such sharer exists.
    static std::shared_ptr<SHRSharer> shareURL(const std::string& sharerId, const platform::net::URL& url);
    static std::shared_ptr<SHRSharer> shareURL_title(
        const std::string& sharerId, const platform::net::URL& url, std::optional<std::string> title);
    static std::shared_ptr<SHRSharer> shareImage_title(
        const std::string& sharerId, std::shared_ptr<platform::Image> image, std::optional<std::string> title);
    static std::shared_ptr<SHRSharer> shareText(const std::string& sharerId, std::string text);
    static std::shared_ptr<SHRSharer> shareFile_filename_mimeType_title(
        const std::string& sharerId, platform::Data data, std::string filename, std::string mimeType, std::optional<std::string> title);
    // Whether a sharer of this identifier holds its login; false for an unknown one.
    static bool isServiceAuthorized(const std::string& sharerId);

    // Class capabilities, overridden by each service.
    virtual std::string sharerTitle() const { return ""; }
    virtual std::string sharerId() const = 0;
    virtual bool canShareURL() const { return false; }
    virtual bool canShareText() const { return false; }
    virtual bool canShareImage() const { return false; }
    virtual bool canShareFile() const { return false; }
    virtual bool shareRequiresInternetConnection() const { return true; }
    virtual bool canShareOffline() const { return true; }
    virtual bool requiresAuthentication() const { return true; }
    virtual bool canAutoShare() const { return true; }
    virtual bool canShare() const { return true; }
    // The settings (by full name) the service's hosts and keys still need; a sharer with
    // any missing cannot reach its service. The share menus list it all the same, and
    // choosing it says which settings to set.
    virtual std::vector<std::string> missingSettings() const { return {}; }
    bool isConfigured() const { return missingSettings().empty(); }
    virtual std::vector<SHRFormFieldSettings> authorizationFormFields() const;
    virtual std::optional<std::string> authorizationFormCaption() const { return std::nullopt; }
    bool canShareType(int type) const;
    virtual void logout();

    // Instance operations, in the order of a share.
    void init();
    void share();
    bool authorize();
    virtual bool isAuthorized();
    virtual void promptAuthorization();
    void authorizationFormShow();
    virtual void authorizationFormValidate(SHRFormController&) { }
    void authorizationFormSave(SHRFormController& form);
    virtual void show();
    virtual std::optional<std::vector<SHRFormFieldSettings>> shareFormFieldsForType(int type) const;
    virtual void shareFormValidate(SHRFormController& form);
    void shareFormSave(SHRFormController& form);
    virtual bool shouldAutoShare() const;
    void setShouldAutoShare(bool flag);
    bool tryToSend();
    virtual bool send() { return false; }
    bool validateItem() const;
    virtual void tryPendingAction();
    std::optional<std::string> getAuthValueForKey(const std::string& key) const;

    // Reporting.
    void sendDidStart();
    void sendDidFinish();
    void sendDidCancel();
    void sendDidFailWithError(const platform::Error& error) { sendDidFailWithError_shouldRelogin(error, false); }
    void sendDidFailWithError_shouldRelogin(const platform::Error& error, bool shouldRelogin);
    void sendDidFailShouldRelogin();

    // The default delegate.
    void sharerStartedSending(SHRSharer& sharer) override;
    void sharerFinishedSending(SHRSharer& sharer) override;
    void sharer_failedWithError_shouldRelogin(SHRSharer& sharer, const platform::Error& error, bool shouldRelogin) override;
    void sharerCancelledSending(SHRSharer&) override { }

    void setShareDelegate(std::weak_ptr<SHRSharerDelegate> delegate)
    {
        m_shareDelegate = std::move(delegate);
        m_delegateIsSelf = false;
    }
    std::shared_ptr<SHRSharerDelegate> shareDelegate();

    std::shared_ptr<SHRItem> item;
    std::shared_ptr<SHRFormController> pendingForm;
    std::shared_ptr<SHRRequest> request;
    std::optional<platform::Error> lastError;
    bool quiet { false };
    SHRPendingAction pendingAction { SHRPendingAction::None };

protected:
    // Keeps the sharer alive while a screen or composer that holds it only weakly is up;
    // the report of the outcome lets it go.
    void holdUntilReported();
    // The login form of the sharer base (offline, the alert that one cannot log in).
    void promptLoginForm();
    void showAlert(const std::string& title, const std::string& message);

private:
    void released();

    std::weak_ptr<SHRSharerDelegate> m_shareDelegate;
    bool m_delegateIsSelf { true };
    std::shared_ptr<SHRSharer> m_selfHold;
};
