/*
 * Shows one credentials dialog at a time for requests that need server or proxy authentication,
 * and queues the others. A request given to presentAuthenticationDialogForRequest waits in
 * waitingList while shownDialog holds a dialog; otherwise a dialog takes that slot and is
 * presented modally from a hidden controller in the first window. Login or Cancel acts on the
 * dialog's request and on each waiting request with the same authentication kind, host, port,
 * scheme and realm. When the view disappears the slot is cleared and the next waiting request is
 * presented on a later run loop turn.
 */
#include "http/NetAuthenticationDialog.h"

#include "http/NetHTTPRequest.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

// Main thread only: the dialog on screen and the requests waiting for one.
std::shared_ptr<NetAuthenticationDialog>& shownDialog()
{
    // Allocated once and never deleted, so no static destructor runs for it at exit.
    static auto* dialog = new std::shared_ptr<NetAuthenticationDialog>();
    return *dialog;
}

std::vector<std::shared_ptr<NetHTTPRequest>>& waitingList()
{
    static auto* list = new std::vector<std::shared_ptr<NetHTTPRequest>>();
    return *list;
}

constexpr double kBarHeight = 44;
constexpr double kRowHeight = 44;
constexpr double kFieldInset = 10;

// Takes the oldest waiting request, and only when no dialog is shown. It leaves the queue before
// presenting; if it stayed there, requestsRequiringTheseCredentials would list it twice, once as
// waiting and once as the dialog's own request.
void presentNext()
{
    auto& waiting = waitingList();
    if (waiting.empty() || shownDialog())
        return;
    auto request = waiting.front();
    waiting.erase(waiting.begin());
    NetAuthenticationDialog::presentAuthenticationDialogForRequest(request);
}

}

// A null request, or one needing server authentication, gives Server; only a pending proxy
// challenge gives Proxy.
NetAuthenticationDialog::NetAuthenticationDialog(std::shared_ptr<NetHTTPRequest> request)
    : m_request(std::move(request))
    , m_type(m_request && m_request->authenticationNeeded() == NetAuthenticationState::Proxy ? Type::Proxy : Type::Server)
{
}

NetAuthenticationDialog::~NetAuthenticationDialog()
{
    if (m_presentingController && m_presentingController->isViewLoaded())
        m_presentingController->view()->removeFromSuperview();
}

// Null requests are ignored. While a dialog is shown the request is appended without a duplicate
// check; otherwise the new dialog takes the slot before show(), which presents whatever the slot
// holds.
void NetAuthenticationDialog::presentAuthenticationDialogForRequest(const std::shared_ptr<NetHTTPRequest>& request)
{
    if (!request)
        return;
    if (shownDialog()) {
        waitingList().push_back(request);
        return;
    }
    shownDialog() = std::make_shared<NetAuthenticationDialog>(request);
    shownDialog()->show();
}

// The slot is not cleared here; viewDidDisappear clears it once the sheet is gone.
void NetAuthenticationDialog::dismiss()
{
    auto dialog = shownDialog();
    if (!dialog)
        return;
    if (auto parent = dialog->presentingViewController())
        parent->dismissModalViewControllerAnimated(true);
}

std::shared_ptr<NetAuthenticationDialog> NetAuthenticationDialog::currentDialog()
{
    return shownDialog();
}

std::vector<std::shared_ptr<NetHTTPRequest>> NetAuthenticationDialog::waitingRequests()
{
    return waitingList();
}

bool NetAuthenticationDialog::servesNTLM() const
{
    auto scheme = m_type == Type::Proxy ? m_request->proxyAuthenticationScheme() : m_request->authenticationScheme();
    return scheme == NetAuthenticationScheme::NTLM;
}

std::string NetAuthenticationDialog::navigationTitle() const
{
    if (m_type == Type::Proxy)
        return m_request->proxyHost().value_or("");
    auto url = m_request->url();
    return url ? url->host() : std::string();
}

// Made on first use as a zero-sized view that takes no touches, added to the first window when
// there is one, so the dialog has a controller to be presented from.
std::shared_ptr<NetAutorotatingViewController> NetAuthenticationDialog::presentingController()
{
    if (!m_presentingController) {
        m_presentingController = std::make_shared<NetAutorotatingViewController>();
        auto windows = Application::shared().windows();
        auto view = m_presentingController->view();
        view->setFrame(Rect {});
        view->setUserInteractionEnabled(false);
        if (!windows.empty())
            windows.front()->addSubview(view);
    }
    return m_presentingController;
}

std::shared_ptr<TextField> NetAuthenticationDialog::makeField(const char* placeholder, bool secure)
{
    auto field = TextField::create();
    field->setPlaceholder(placeholder);
    field->setSecureTextEntry(secure);
    field->setAutocapitalizationType(AutocapitalizationType::None);
    field->setAutocorrectionType(AutocorrectionType::No);
    field->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    return field;
}

void NetAuthenticationDialog::show()
{
    auto root = view();
    // Earlier subviews go first so a second show() does not stack another form; the loop runs over
    // a copy because removing changes the live list.
    for (auto subview : std::vector(root->subviews()))
        subview->removeFromSuperview();
    const double width = root->bounds().width();

    auto bar = View::create(Rect { 0, 0, width, kBarHeight });
    bar->setAutoresizingMask(AutoresizingFlexibleWidth);
    root->addSubview(bar);
    // Inset 80 points per side to clear the buttons: at width 320 the title is 160 wide at x 80,
    // Cancel at x 5 and Login at x 245.
    auto titleLabel = Label::create(Rect { 80, 0, std::max(0.0, width - 160), kBarHeight });
    titleLabel->setText(navigationTitle());
    titleLabel->setAutoresizingMask(AutoresizingFlexibleWidth);
    bar->addSubview(titleLabel);
    // The buttons call back through the shown dialog, which lives as long as it is shown.
    std::weak_ptr<const void> target = shownDialog();
    auto cancel = Button::create(ButtonType::RoundedRect, Rect { 5, 5, 70, kBarHeight - 10 });
    cancel->setTitle("Cancel", ControlStateNormal);
    // The lambda looks the dialog up again at tap time instead of capturing this, so a tap after
    // the slot is cleared does nothing.
    cancel->addTarget(target, "cancelAuthenticationFromDialog:", [](Control&) {
        if (auto dialog = shownDialog())
            dialog->cancelAuthenticationFromDialog();
    }, ControlEventTouchUpInside);
    bar->addSubview(cancel);
    auto login = Button::create(ButtonType::RoundedRect, Rect { std::max(0.0, width - 75), 5, 70, kBarHeight - 10 });
    login->setTitle("Login", ControlStateNormal);
    login->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
    login->addTarget(target, "loginWithCredentialsFromDialog:", [](Control&) {
        if (auto dialog = shownDialog())
            dialog->loginWithCredentialsFromDialog();
    }, ControlEventTouchUpInside);
    bar->addSubview(login);
    showTitle();

    m_tableView = View::create(Rect { 0, kBarHeight, width, std::max(0.0, root->bounds().height() - kBarHeight) });
    m_tableView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    root->addSubview(m_tableView);
    // y runs down the form: a header's height is added first and its label placed just above, and
    // each row adds 44. Phone with NTLM: header 0 to 30, user at 30, password at 74, domain at
    // 118, footer label at 162, end at 192.
    double y = 0;
    auto addRow = [&](std::shared_ptr<TextField> field) {
        auto cell = View::create(Rect { 0, y, width, kRowHeight });
        cell->setAutoresizingMask(AutoresizingFlexibleWidth);
        field->setFrame(Rect { kFieldInset, kFieldInset, std::max(0.0, width - 2 * kFieldInset), kRowHeight - 2 * kFieldInset });
        cell->addSubview(field);
        m_tableView->addSubview(cell);
        y += kRowHeight;
    };
    for (int section = 0; section < numberOfSections(); ++section) {
        y += heightForHeaderInSection(section);
        if (auto header = titleForHeaderInSection(section)) {
            auto label = Label::create(Rect { kFieldInset, y - heightForHeaderInSection(section), width, heightForHeaderInSection(section) });
            label->setText(*header);
            m_tableView->addSubview(label);
        }
        // Section 0 holds user and password; a second section, present only with NTLM, holds the
        // domain field.
        if (section == 0) {
            m_usernameField = makeField("User", false);
            m_passwordField = makeField("Password", true);
            addRow(m_usernameField);
            addRow(m_passwordField);
        } else {
            m_domainField = makeField("Domain", false);
            addRow(m_domainField);
        }
        if (auto footer = titleForFooterInSection(section)) {
            auto label = Label::create(Rect { kFieldInset, y, width, heightForFooterInSection(section) });
            label->setText(*footer);
            m_tableView->addSubview(label);
        }
        y += heightForFooterInSection(section);
    }
    // Section 0 is always laid out, so the user field exists here.
    m_usernameField->becomeFirstResponder();
    if (Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad)
        setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    // Presents the dialog in the slot, so show() must only be called on the dialog stored there.
    presentingController()->presentModalViewController(shownDialog(), true);
}

void NetAuthenticationDialog::showTitle()
{
    if (isPortrait(Application::shared().statusBarOrientation()))
        m_prompt = m_type == Type::Proxy ? "Login to this secure proxy server." : "Login to this secure server.";
    else
        m_prompt.clear();
}

// Waiting requests match when both have URLs, need the same authentication kind and agree on host,
// port, scheme and realm; the dialog's own request goes last, so the list is never empty.
std::vector<std::shared_ptr<NetHTTPRequest>> NetAuthenticationDialog::requestsRequiringTheseCredentials() const
{
    std::vector<std::shared_ptr<NetHTTPRequest>> requests;
    auto url = m_request->url();
    for (const auto& waiting : waitingList()) {
        auto other = waiting->url();
        if (waiting->authenticationNeeded() != m_request->authenticationNeeded() || !url || !other)
            continue;
        if (other->host() != url->host() || other->port() != url->port() || other->scheme() != url->scheme())
            continue;
        if (waiting->authenticationRealm() != m_request->authenticationRealm())
            continue;
        requests.push_back(waiting);
    }
    requests.push_back(m_request);
    return requests;
}

void NetAuthenticationDialog::loginWithCredentialsFromDialog()
{
    // Holds this dialog alive to the end of the call, whatever happens to the slot meanwhile.
    auto keep = shownDialog();
    for (const auto& request : requestsRequiringTheseCredentials()) {
        std::string user = m_usernameField ? m_usernameField->text() : std::string();
        std::string password = m_passwordField ? m_passwordField->text() : std::string();
        if (m_type == Type::Proxy) {
            request->setProxyUsername(user);
            request->setProxyPassword(password);
        } else {
            request->setUsername(user);
            request->setPassword(password);
        }
        // NTLM is judged from this dialog's request, so either every matched request gets the
        // domain or none does.
        if (servesNTLM()) {
            std::string domain = m_domainField ? m_domainField->text() : std::string();
            if (m_type == Type::Proxy)
                request->setProxyDomain(domain);
            else
                request->setDomain(domain);
        }
        // Each request is retried and dropped from the queue, so presentNext will not show a
        // dialog for it again.
        request->retryUsingSuppliedCredentials();
        std::erase(waitingList(), request);
    }
    dismissDialog();
}

void NetAuthenticationDialog::cancelAuthenticationFromDialog()
{
    auto keep = shownDialog();
    for (const auto& request : requestsRequiringTheseCredentials()) {
        request->cancelAuthentication();
        std::erase(waitingList(), request);
    }
    dismissDialog();
}

// The dialog in the slot goes through dismiss(); any other dismisses itself through its own
// presenting controller.
void NetAuthenticationDialog::dismissDialog()
{
    if (shownDialog().get() == this) {
        dismiss();
        return;
    }
    if (auto parent = presentingViewController())
        parent->dismissModalViewControllerAnimated(true);
}

void NetAuthenticationDialog::presentNextDialog()
{
    presentNext();
}

// The posted empty task holds the last reference, so the dialog is freed on a later turn, not
// inside its own callback. presentNext is posted as well, so the next queued request appears only
// after this sheet is off screen.
void NetAuthenticationDialog::viewDidDisappear(bool)
{
    if (shownDialog().get() == this) {
        // Released at the end of the call that is running now.
        auto keep = shownDialog();
        RunLoop::main()->post([keep] { });
        shownDialog().reset();
    }
    RunLoop::main()->post([] { presentNext(); });
}

int NetAuthenticationDialog::numberOfSections() const
{
    return servesNTLM() ? 2 : 1;
}

int NetAuthenticationDialog::numberOfRowsInSection(int section) const
{
    return section == 0 ? 2 : 1;
}

// Only the first section has a header: 54 points on the tablet, 30 on the phone.
double NetAuthenticationDialog::heightForHeaderInSection(int section) const
{
    if (section != 0)
        return 0;
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad ? 54 : 30;
}

std::optional<std::string> NetAuthenticationDialog::titleForHeaderInSection(int section) const
{
    if (section != 0)
        return std::nullopt;
    return m_request->authenticationRealm();
}

// Only the last section has a 30-point footer: section 0 alone, or section 1 with NTLM.
double NetAuthenticationDialog::heightForFooterInSection(int section) const
{
    return section == numberOfSections() - 1 ? 30 : 0;
}

// The clear-text warning needs the server's Basic scheme and a URL whose scheme is not https;
// otherwise, with no URL too, the footer says securely.
std::optional<std::string> NetAuthenticationDialog::titleForFooterInSection(int section) const
{
    if (section != numberOfSections() - 1)
        return std::nullopt;
    auto url = m_request->url();
    if (m_request->authenticationScheme() == NetAuthenticationScheme::Basic && url && url->scheme() != "https")
        return "Password will be sent in the clear.";
    return "Password will be sent securely.";
}
