/*
 * Runs a share from its start to its report, and keeps the registry of sharer factories. share()
 * first checks settings, then authorisation, which may show the login form and mark the share
 * pending. It then either sends at once under auto share or shows the share form. Both forms call
 * back through weakly held lambdas into authorizationFormSave and shareFormSave, which lead back
 * to share() and tryToSend(). tryToSend queues or alerts when offline and otherwise calls the
 * service's send(), whose outcome goes to the delegate and then out as a notification; finish,
 * cancel and fail also drop the hold taken by holdUntilReported.
 */
#include "sharing/SHRSharer.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "sharing/SHR.h"
#include "sharing/SHRActivityIndicator.h"
#include "sharing/SHRCustomFormController.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRLocalSharers.h"
#include "sharing/SHRServiceSharers.h"

#include <map>

using namespace platform;

namespace {

std::map<std::string, SHRSharer::Factory>& classes()
{
    static std::map<std::string, SHRSharer::Factory> registered;
    static bool builtIn = false;
    if (!builtIn) {
        // The flag is set before registering because each registration calls classes() again; if
        // it were set afterwards, that inner call would start the registration over without end.
        builtIn = true;
        registerLocalSharers();
        registerServiceSharers();
    }
    return registered;
}

}

void SHRSharer::registerSharerClass(const std::string& sharerId, Factory factory)
{
    // A second registration of an identifier replaces the first factory.
    classes()[sharerId] = std::move(factory);
}

std::shared_ptr<SHRSharer> SHRSharer::sharerNamed(const std::string& sharerId)
{
    auto& registered = classes();
    auto found = registered.find(sharerId);
    // Runs the factory on each call; an unknown identifier gives null.
    return found == registered.end() ? nullptr : found->second();
}

std::shared_ptr<SHRSharer> SHRSharer::shareItem(const std::string& sharerId, std::shared_ptr<SHRItem> item)
{
    if (!item)
        return nullptr;
    // Favourites are pushed before the lookup, so an unknown identifier is still recorded. A null
    // item returns earlier and records nothing.
    SHR::pushOnFavorites_forType(sharerId, item->shareType);
    auto sharer = sharerNamed(sharerId);
    if (!sharer)
        return nullptr;
    sharer->item = std::move(item);
    sharer->share();
    return sharer;
}

std::vector<SHRFormFieldSettings> SHRSharer::authorizationFormFields() const
{
    // The keys "username" and "password" are what isAuthorized looks for and what logout removes
    // from the auth store.
    return {
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Username"), "username", SHRFormFieldType::Text, std::nullopt),
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Password"), "password", SHRFormFieldType::Password, std::nullopt),
    };
}

bool SHRSharer::canShareType(int type) const
{
    switch (type) {
    case SHRShareTypeURL:
        return canShareURL();
    case SHRShareTypeText:
        return canShareText();
    case SHRShareTypeImage:
        return canShareImage();
    case SHRShareTypeFile:
        return canShareFile();
    default:
        // Any type but the four, including undefined, cannot be shared.
        return false;
    }
}

void SHRSharer::logout()
{
    for (auto& field : authorizationFormFields())
        SHR::removeAuthValueForKey_forSharer(field.key, sharerId());
}

void SHRSharer::init()
{
    // Gives a fresh item before any share, so show() and validateItem() never meet a null item;
    // shareItem replaces it.
    item = SHRItem::create();
    setModalPresentationStyle(SHR::modalPresentationStyle());
    setModalTransitionStyle(SHR::modalTransitionStyle());
}

std::shared_ptr<SHRSharerDelegate> SHRSharer::shareDelegate()
{
    // The default delegate is the sharer itself, which requires the sharer to be owned by a
    // shared_ptr. A set delegate that is gone gives null, and then only the notifications report.
    if (m_delegateIsSelf)
        return sharedAs<SHRSharer>();
    return m_shareDelegate.lock();
}

// MARK: The share flow

void SHRSharer::share()
{
    // Settings are checked first, so an unconfigured service never asks for a login it could not
    // use.
    if (auto missing = missingSettings(); !missing.empty()) {
        showAlert(
            sharerTitle(), shrLocalizedFormat("%@ needs these settings before it can share: %@", sharerTitle(), text::join(missing, ", ")));
        return;
    }
    if (!authorize()) {
        // Marked so that tryPendingAction can restart the share once a login exists.
        pendingAction = SHRPendingAction::Share;
        return;
    }
    // When tryToSend reports nothing handled (a quiet offline sharer, or a send that did not
    // start), the form is shown instead.
    if (shouldAutoShare() && tryToSend())
        return;
    show();
}

bool SHRSharer::authorize()
{
    if (isAuthorized())
        return true;
    promptAuthorization();
    return false;
}

bool SHRSharer::isAuthorized()
{
    if (!requiresAuthentication())
        return true;
    // One stored field is enough: a saved username without a password counts as authorised.
    for (auto& field : authorizationFormFields()) {
        if (SHR::getAuthValueForKey_forSharer(field.key, sharerId()))
            return true;
    }
    return false;
}

void SHRSharer::promptAuthorization()
{
    promptLoginForm();
}

void SHRSharer::promptLoginForm()
{
    // When offline, no form is shown, and a quiet sharer gives no sign at all.
    if (shareRequiresInternetConnection() && !SHR::connected()) {
        if (!quiet)
            showAlert(shrLocalizedFormat("Offline"), shrLocalizedFormat("You must be online to login to %@", sharerTitle()));
        return;
    }
    authorizationFormShow();
}

void SHRSharer::authorizationFormShow()
{
    auto form = SHRCustomFormController::make(SHRTableStyle::Grouped, shrLocalizedFormat("Login"), shrLocalizedFormat("Login"));
    form->addSection_header_footer(authorizationFormFields(), std::nullopt, authorizationFormCaption());
    std::weak_ptr<SHRSharer> weak = sharedAs<SHRSharer>();
    // The form holds the sharer as its delegate, while the callbacks hold it weakly and do nothing
    // once it is gone.
    form->setDelegate(
        sharedAs<SHRSharer>(),
        [weak](SHRFormController& f) {
            if (auto self = weak.lock())
                self->authorizationFormValidate(f);
        },
        [weak](SHRFormController& f) {
            if (auto self = weak.lock())
                self->authorizationFormSave(f);
        });
    form->autoSelect = true;
    SHR::currentHelper().showViewController(form);
}

void SHRSharer::authorizationFormSave(SHRFormController& form)
{
    auto values = form.formValues();
    bool stored = true;
    // Only the first section holds login fields, and non-string values are skipped.
    if (!form.sections().empty()) {
        for (auto& field : form.sections().front().rows) {
            auto found = values.find(field.key);
            // The store call comes before "&& stored", so every field is still saved after one
            // fails; the result is true only if all of them succeeded.
            if (found != values.end() && found->second.isString())
                stored = SHR::setAuthValue_forKey_forSharer(found->second.asString(), field.key, sharerId()) && stored;
        }
    }
    if (!stored) {
        // Sharing on would only ask for the login again.
        if (!quiet)
            showAlert(shrLocalizedFormat("Error"), shrLocalizedFormat("Your login for %@ could not be saved.", sharerTitle()));
        return;
    }
    // Starts over: with a login now stored, share() passes authorisation and goes on to send or
    // show.
    share();
}

void SHRSharer::show()
{
    auto fields = shareFormFieldsForType(item->shareType);
    if (!fields) {
        // Types with no share form (all but URL here) go straight to sending.
        tryToSend();
        return;
    }
    auto form = SHRCustomFormController::make(SHRTableStyle::Grouped, std::nullopt, shrLocalizedFormat("Send to %@", sharerTitle()));
    std::optional<std::string> footer;
    if (item->url)
        footer = item->url->absoluteString();
    form->addSection_header_footer(*fields, std::nullopt, footer);
    // The switch goes in the second section, index 1, which shareFormSave reads back as "1" or
    // "0".
    if (canAutoShare()) {
        form->addSection_header_footer({ SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Auto Share"), "autoShare",
                                           SHRFormFieldType::Switch, shouldAutoShare() ? "1" : "0") },
            std::nullopt, shrLocalizedFormat("Enable auto share to skip this step in the future."));
    }
    // The form lives inside this sharer, so it holds the sharer weakly.
    std::weak_ptr<SHRSharer> weak = sharedAs<SHRSharer>();
    form->setDelegate(
        nullptr,
        [weak](SHRFormController& f) {
            if (auto self = weak.lock())
                self->shareFormValidate(f);
        },
        [weak](SHRFormController& f) {
            if (auto self = weak.lock())
                self->shareFormSave(f);
        });
    // The form becomes the sharer's first screen, and the sharer, a navigation controller, is what
    // gets shown.
    pushViewController_animated(form, false);
    SHR::currentHelper().showViewController(sharedAs<SHRSharer>());
}

std::optional<std::vector<SHRFormFieldSettings>> SHRSharer::shareFormFieldsForType(int type) const
{
    if (type != SHRShareTypeURL)
        return std::nullopt;
    // The title field starts with the item's current title.
    return std::vector<SHRFormFieldSettings> {
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Title"), "title", SHRFormFieldType::Text, item->title),
    };
}

void SHRSharer::shareFormValidate(SHRFormController& form)
{
    form.saveForm();
}

void SHRSharer::shareFormSave(SHRFormController& form)
{
    // Known keys go to the item's own fields; any other string value becomes a custom value under
    // its key.
    for (auto& [key, value] : form.formValues()) {
        if (!value.isString())
            continue;
        if (key == "title")
            item->title = value.asString();
        else if (key == "text")
            item->itemText = value.asString();
        else if (key == "tags")
            item->tags = value.asString();
        else
            item->setCustomValue_forKey(value.asString(), key);
    }
    if (canAutoShare()) {
        auto second = form.formValuesForSection(1);
        if (auto found = second.find("autoShare"); found != second.end() && found->second.isString())
            setShouldAutoShare(found->second.asString() == "1");
    }
    tryToSend();
}

bool SHRSharer::shouldAutoShare() const
{
    // The flag is stored per sharer: a sharer with id S reads the boolean default
    // "S_shouldAutoShare".
    return UserDefaults::standard().boolean(format("%@_shouldAutoShare", sharerId()));
}

void SHRSharer::setShouldAutoShare(bool flag)
{
    UserDefaults::standard().set(format("%@_shouldAutoShare", sharerId()), Value(flag));
}

bool SHRSharer::tryToSend()
{
    // Returns true when the share was dealt with: queued, answered with an alert, or started by
    // send(). False leaves the caller to show the form.
    if (shareRequiresInternetConnection() && !SHR::connected()) {
        if (canShareOffline()) {
            if (SHR::addToOfflineQueue_forSharer(*item, sharerId()))
                return true;
            if (quiet)
                return false;
            showAlert(shrLocalizedFormat("Offline"),
                shrLocalizedFormat("You are offline, and the share with %@ could not be kept to send later.", sharerTitle()));
            // The alert counts as handling the share, so true is returned even though nothing was
            // queued.
            return true;
        }
        if (quiet)
            return false;
        showAlert(shrLocalizedFormat("Offline"), shrLocalizedFormat("You must be online in order to share with %@", sharerTitle()));
        return true;
    }
    return send();
}

bool SHRSharer::validateItem() const
{
    switch (item->shareType) {
    case SHRShareTypeURL:
        // Each type needs its own payload; an unknown type never validates.
        return item->url.has_value();
    case SHRShareTypeText:
        return item->itemText.has_value();
    case SHRShareTypeImage:
        return item->picture != nullptr;
    case SHRShareTypeFile:
        return item->data.has_value();
    default:
        return false;
    }
}

void SHRSharer::tryPendingAction()
{
    // Only a pending share is resumed here; other pending actions do nothing.
    if (pendingAction == SHRPendingAction::Share)
        share();
}

std::optional<std::string> SHRSharer::getAuthValueForKey(const std::string& key) const
{
    return SHR::getAuthValueForKey_forSharer(key, sharerId());
}

// MARK: Reporting

void SHRSharer::sendDidStart()
{
    // Keeps the sharer alive through the delegate call and the notification, even if they drop
    // other references.
    auto keep = sharedAs<SHRSharer>();
    if (auto delegate = shareDelegate())
        delegate->sharerStartedSending(*this);
    NotificationCenter::defaultCenter().post(kSHRSendDidStartNotification, std::shared_ptr<const void>(keep));
}

void SHRSharer::sendDidFinish()
{
    auto keep = sharedAs<SHRSharer>();
    if (auto delegate = shareDelegate())
        delegate->sharerFinishedSending(*this);
    // The notification's object is the sharer itself, and the self-hold is dropped only after both
    // have been told.
    NotificationCenter::defaultCenter().post(kSHRSendDidFinish, std::shared_ptr<const void>(keep));
    released();
}

void SHRSharer::sendDidCancel()
{
    auto keep = sharedAs<SHRSharer>();
    if (auto delegate = shareDelegate())
        delegate->sharerCancelledSending(*this);
    NotificationCenter::defaultCenter().post(kSHRSendDidCancel, std::shared_ptr<const void>(keep));
    released();
}

void SHRSharer::sendDidFailWithError_shouldRelogin(const Error& error, bool shouldRelogin)
{
    auto keep = sharedAs<SHRSharer>();
    // Stored before the delegate is told, since the default delegate builds its message from
    // lastError.
    lastError = error;
    if (auto delegate = shareDelegate())
        delegate->sharer_failedWithError_shouldRelogin(*this, error, shouldRelogin);
    NotificationCenter::defaultCenter().post(kSHRSendDidFailWithError, std::shared_ptr<const void>(keep));
    released();
}

void SHRSharer::sendDidFailShouldRelogin()
{
    // Passes shouldRelogin as true, so the default delegate shows the login form after the alert.
    sendDidFailWithError_shouldRelogin(SHR::error(shrLocalizedFormat("Could not authenticate you. Please relogin.")), true);
}

void SHRSharer::sharerStartedSending(SHRSharer& sharer)
{
    if (!sharer.quiet)
        SHRActivityIndicator::currentIndicator().displayActivity(shrLocalizedFormat("Saving to %@", sharer.sharerTitle()));
}

void SHRSharer::sharerFinishedSending(SHRSharer& sharer)
{
    if (!sharer.quiet)
        SHRActivityIndicator::currentIndicator().displayCompleted(shrLocalizedFormat("Saved!"));
}

void SHRSharer::sharer_failedWithError_shouldRelogin(SHRSharer& sharer, const Error&, bool shouldRelogin)
{
    if (sharer.quiet)
        return;
    SHRActivityIndicator::currentIndicator().hide();
    // Reads lastError rather than the error argument, falling back to a generic message.
    std::string message
        = sharer.lastError ? sharer.lastError->localizedDescription() : shrLocalizedFormat("There was an error while sharing");
    showAlert(shrLocalizedFormat("Error"), message);
    if (shouldRelogin)
        sharer.promptAuthorization();
}

void SHRSharer::holdUntilReported()
{
    // Owning itself keeps the sharer alive until released(), called by the finish, cancel or fail
    // report, breaks the cycle.
    m_selfHold = sharedAs<SHRSharer>();
}

void SHRSharer::released()
{
    m_selfHold.reset();
}

void SHRSharer::showAlert(const std::string& title, const std::string& message)
{
    // The alert has one Close button and no others.
    AlertView::create(title, message, {}, shrLocalizedFormat("Close"))->show();
}
