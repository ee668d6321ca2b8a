#pragma once

// NetAuthenticationDialog: the HTTP client's own login form, shown modally when a
// challenge finds no credentials, the delegate does not answer and the request allows
// it: a bar with Cancel, the host as title and Login, over a grouped list of fields for
// user name, password and, for NTLM, the domain. One dialog is shown at a time; requests
// that need one meanwhile wait, and one answer serves every waiting request for the same
// host, port, scheme and realm. The bar carries a prompt line in portrait. On the phone
// the form follows the keyboard (the list's bottom inset) and the device's rotation.
// Main thread only.

#include "httpui/NetAutorotatingViewController.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
class Label;
class ScrollView;
class TextField;
class View;
struct KeyboardNotification;
}

class NetHTTPRequest;

class NetAuthenticationDialog : public NetAutorotatingViewController {
public:
    enum class Type { Server = 0, Proxy = 1 };

    explicit NetAuthenticationDialog(std::shared_ptr<NetHTTPRequest> request);
    ~NetAuthenticationDialog() override;

    static void presentAuthenticationDialogForRequest(const std::shared_ptr<NetHTTPRequest>& request);
    // The shown dialog's parent dismisses it.
    static void dismiss();
    static std::shared_ptr<NetAuthenticationDialog> currentDialog();
    static std::vector<std::shared_ptr<NetHTTPRequest>> waitingRequests();

    void show();
    void showTitle();
    void loginWithCredentialsFromDialog();
    void cancelAuthenticationFromDialog();
    std::vector<std::shared_ptr<NetHTTPRequest>> requestsRequiringTheseCredentials() const;
    std::shared_ptr<platform::TextField> usernameField() const { return m_usernameField; }
    std::shared_ptr<platform::TextField> passwordField() const { return m_passwordField; }
    std::shared_ptr<platform::TextField> domainField() const { return m_domainField; }
    void dismissDialog();
    void presentNextDialog();
    void viewDidDisappear(bool animated) override;
    // Phone only: the list's bottom insets follow the keyboard, and the form turns with
    // the device.
    void keyboardWillShow(const platform::KeyboardNotification& notification);
    void orientationChanged(const platform::Notification& notification);

    Type type() const { return m_type; }
    const std::shared_ptr<NetHTTPRequest>& request() const { return m_request; }
    std::string navigationTitle() const;
    std::string prompt() const { return m_prompt; }
    std::shared_ptr<platform::View> navigationBar() const { return m_navigationBar; }
    std::shared_ptr<platform::ScrollView> tableView() const { return m_tableView; }
    std::shared_ptr<platform::Button> loginButton() const { return m_loginButton; }
    std::shared_ptr<platform::Button> cancelButton() const { return m_cancelButton; }

    // The form's list: its sections, rows, headers and footers.
    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;
    double heightForHeaderInSection(int section) const;
    std::optional<std::string> titleForHeaderInSection(int section) const;
    double heightForFooterInSection(int section) const;
    std::optional<std::string> titleForFooterInSection(int section) const;

private:
    std::shared_ptr<NetAutorotatingViewController> presentingController();
    std::shared_ptr<platform::TextField> makeField(const char* placeholder, bool secure);
    bool servesNTLM() const;
    void observeKeyboardAndRotation();
    void layoutBarAndTable();

    std::shared_ptr<NetHTTPRequest> m_request;
    Type m_type { Type::Server };
    std::shared_ptr<platform::View> m_navigationBar;
    std::shared_ptr<platform::Label> m_promptLabel;
    std::shared_ptr<platform::Label> m_titleLabel;
    std::shared_ptr<platform::Button> m_cancelButton;
    std::shared_ptr<platform::Button> m_loginButton;
    std::shared_ptr<platform::ScrollView> m_tableView;
    std::shared_ptr<NetAutorotatingViewController> m_presentingController;
    std::shared_ptr<platform::TextField> m_usernameField;
    std::shared_ptr<platform::TextField> m_passwordField;
    std::shared_ptr<platform::TextField> m_domainField;
    std::string m_prompt;
    platform::ObserverToken m_orientationObserver;
    std::uint64_t m_keyboardObserver { 0 };
    bool m_didEnableRotationNotifications { false };
};
