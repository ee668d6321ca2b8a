/*
 * Shows the login dialog for requests that need credentials, one at a time, on the main thread. A
 * request that arrives while a dialog is up waits in a list, and when the shown dialog disappears
 * the next waiting request gets its own dialog. The dialog builds its bar and a table-like list of
 * fields by hand, and lays them out again when the prompt or the orientation changes. Login or
 * Cancel answers its own request and every waiting request with the same host, port, scheme, realm
 * and kind of challenge. The shown dialog is cleared in viewDidDisappear, and only after that is
 * the next one presented.
 */
#include "httpui/NetAuthenticationDialog.h"

#include "http/NetHTTPRequest.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <numbers>

using namespace platform;

namespace {

// Main thread only: the dialog on screen and the requests waiting for one.
std::shared_ptr<NetAuthenticationDialog>& shownDialog()
{
    // Heap-allocated and never destroyed, so no static destructor runs while a dialog might still
    // be shown.
    static auto* dialog = new std::shared_ptr<NetAuthenticationDialog>();
    return *dialog;
}

std::vector<std::shared_ptr<NetHTTPRequest>>& waitingList()
{
    // Requests waiting for a dialog, oldest first.
    static auto* list = new std::vector<std::shared_ptr<NetHTTPRequest>>();
    return *list;
}

// Heights of the bar, the prompt line above its title row and each field row, the inset around
// fields, and the rotation animation's length in seconds.
constexpr double kBarHeight = 44;
constexpr double kPromptHeight = 30;
constexpr double kRowHeight = 44;
constexpr double kFieldInset = 10;
constexpr double kRotationDuration = 0.3;

bool isPhone()
{
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Phone;
}

void presentNext()
{
    auto& waiting = waitingList();
    // Does nothing while a dialog is up. Otherwise it takes the oldest waiting request, and since
    // no dialog is shown, that request's dialog appears at once.
    if (waiting.empty() || shownDialog())
        return;
    auto request = waiting.front();
    waiting.erase(waiting.begin());
    NetAuthenticationDialog::presentAuthenticationDialogForRequest(request);
}

}

NetAuthenticationDialog::NetAuthenticationDialog(std::shared_ptr<NetHTTPRequest> request)
    : m_request(std::move(request)),
      m_type(m_request && m_request->authenticationNeeded() == NetAuthenticationState::Proxy ? Type::Proxy : Type::Server)
{
}

NetAuthenticationDialog::~NetAuthenticationDialog()
{
    if (m_keyboardObserver)
        KeyboardNotifications::removeObserver(m_keyboardObserver);
    m_orientationObserver.reset();
    // Orientation notifications are turned off only if this dialog turned them on. The invisible
    // presenting view is taken out of its window.
    if (m_didEnableRotationNotifications)
        Device::current().endGeneratingDeviceOrientationNotifications();
    if (m_presentingController && m_presentingController->isViewLoaded())
        m_presentingController->view()->removeFromSuperview();
}

void NetAuthenticationDialog::presentAuthenticationDialogForRequest(const std::shared_ptr<NetHTTPRequest>& request)
{
    if (!request)
        return;
    // Only one dialog at a time; any later request waits its turn.
    if (shownDialog()) {
        waitingList().push_back(request);
        return;
    }
    // shownDialog is set before show() because show() uses it as the buttons' target and as the
    // controller it presents.
    shownDialog() = std::make_shared<NetAuthenticationDialog>(request);
    shownDialog()->show();
}

void NetAuthenticationDialog::dismiss()
{
    // The copy keeps the dialog alive while it is dismissed. shownDialog itself is cleared in
    // viewDidDisappear, not here.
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
    // Checks the proxy's scheme or the server's, matching the dialog's type. NTLM adds the domain
    // section.
    auto scheme = m_type == Type::Proxy ? m_request->proxyAuthenticationScheme() : m_request->authenticationScheme();
    return scheme == NetAuthenticationScheme::NTLM;
}

std::string NetAuthenticationDialog::navigationTitle() const
{
    // The proxy's host for a proxy login, otherwise the request URL's host, or empty when there is
    // neither.
    if (m_type == Type::Proxy)
        return m_request->proxyHost().value_or("");
    auto url = m_request->url();
    return url ? url->host() : std::string();
}

std::shared_ptr<NetAutorotatingViewController> NetAuthenticationDialog::presentingController()
{
    // Made once: a zero-size view that ignores touches, added to the first window so the modal
    // dialog has something to be presented from. With no window, it is not attached.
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
    // Removes the old subviews first, so calling show again rebuilds rather than stacks. The
    // subview list is copied because removal changes it.
    for (const auto& subview : std::vector(root->subviews()))
        subview->removeFromSuperview();
    root->setBackgroundColor(Color::rgb(0.85, 0.87, 0.9));
    const double width = root->bounds().width();

    m_navigationBar = View::create(Rect { 0, 0, width, kBarHeight });
    m_navigationBar->setAutoresizingMask(AutoresizingFlexibleWidth);
    m_navigationBar->setBackgroundColor(Color::rgb(0.43, 0.52, 0.64));
    root->addSubview(m_navigationBar);
    m_promptLabel = Label::create(Rect { 0, 0, width, kPromptHeight });
    m_promptLabel->setTextAlignment(TextAlignment::Center);
    m_promptLabel->setTextColor(Color::white());
    m_promptLabel->setAutoresizingMask(AutoresizingFlexibleWidth);
    m_navigationBar->addSubview(m_promptLabel);
    // The title sits between the buttons, 80 points in from each side. At width 320 it is 160 wide
    // and starts at x 80.
    m_titleLabel = Label::create(Rect { 80, 0, std::max(0.0, width - 160), kBarHeight });
    m_titleLabel->setText(navigationTitle());
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setTextColor(Color::white());
    m_titleLabel->setAutoresizingMask(AutoresizingFlexibleWidth);
    m_navigationBar->addSubview(m_titleLabel);
    // The buttons call back through the shown dialog, which lives as long as it is shown.
    std::weak_ptr<const void> target = shownDialog();
    m_cancelButton = Button::create(ButtonType::RoundedRect, Rect { 5, 5, 70, kBarHeight - 10 });
    m_cancelButton->setTitle("Cancel", ControlStateNormal);
    m_cancelButton->addTarget(
        target, "cancelAuthenticationFromDialog:",
        [](Control&) {
            if (auto dialog = shownDialog())
                dialog->cancelAuthenticationFromDialog();
        },
        ControlEventTouchUpInside);
    m_navigationBar->addSubview(m_cancelButton);
    // The Login button sits 75 points from the right edge. Its flexible left margin keeps it there
    // when the width changes.
    m_loginButton = Button::create(ButtonType::RoundedRect, Rect { std::max(0.0, width - 75), 5, 70, kBarHeight - 10 });
    m_loginButton->setTitle("Login", ControlStateNormal);
    m_loginButton->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
    m_loginButton->addTarget(
        target, "loginWithCredentialsFromDialog:",
        [](Control&) {
            if (auto dialog = shownDialog())
                dialog->loginWithCredentialsFromDialog();
        },
        ControlEventTouchUpInside);
    m_navigationBar->addSubview(m_loginButton);

    // The list fills everything below the bar.
    m_tableView = std::make_shared<ScrollView>(Rect { 0, kBarHeight, width, std::max(0.0, root->bounds().height() - kBarHeight) });
    m_tableView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    root->addSubview(m_tableView);
    // y is the running top of the next row. Each field goes into a white cell inset by kFieldInset
    // on every side.
    double y = 0;
    auto addRow = [&](std::shared_ptr<TextField> field) {
        auto cell = View::create(Rect { kFieldInset, y, std::max(0.0, width - 2 * kFieldInset), kRowHeight });
        cell->setAutoresizingMask(AutoresizingFlexibleWidth);
        cell->setBackgroundColor(Color::white());
        field->setFrame(
            Rect { kFieldInset, kFieldInset, std::max(0.0, cell->bounds().width() - 2 * kFieldInset), kRowHeight - 2 * kFieldInset });
        cell->addSubview(field);
        m_tableView->addSubview(cell);
        y += kRowHeight;
    };
    // Section 0 holds user and password; section 1, shown only for NTLM, holds the domain. On a
    // phone with NTLM, y is 30 for the header, 118 after two rows, 162 after the domain row and
    // 192 after the footer. That is the content height; without NTLM it is 148.
    for (int section = 0; section < numberOfSections(); ++section) {
        y += heightForHeaderInSection(section);
        if (auto header = titleForHeaderInSection(section)) {
            // The header label fills the band just added to y above the rows.
            auto label = Label::create(Rect {
                2 * kFieldInset, y - heightForHeaderInSection(section), width - 4 * kFieldInset, heightForHeaderInSection(section) });
            label->setText(*header);
            m_tableView->addSubview(label);
        }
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
            auto label = Label::create(Rect { 2 * kFieldInset, y, width - 4 * kFieldInset, heightForFooterInSection(section) });
            label->setText(*footer);
            label->setTextAlignment(TextAlignment::Center);
            m_tableView->addSubview(label);
        }
        y += heightForFooterInSection(section);
    }
    m_tableView->setContentSize(Size { width, y });
    // The title and prompt are set after the bar exists, so the bar gets its final height before
    // presenting. Focus starts in the user field.
    showTitle();
    observeKeyboardAndRotation();
    m_usernameField->becomeFirstResponder();
    if (Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad)
        setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    // Presented from the hidden controller, passing the shared pointer to this dialog.
    presentingController()->presentModalViewController(shownDialog(), true);
}

void NetAuthenticationDialog::showTitle()
{
    // The prompt is shown only in portrait; in landscape the bar is a single row high.
    if (isPortrait(Application::shared().statusBarOrientation()))
        m_prompt = m_type == Type::Proxy ? "Login to this secure proxy server." : "Login to this secure server.";
    else
        m_prompt.clear();
    layoutBarAndTable();
}

// The bar is as tall as its title row plus, when there is one, the prompt line above it;
// the list fills what is left below.
void NetAuthenticationDialog::layoutBarAndTable()
{
    // Does nothing until show has built the bar. In portrait at width 320, the bar is 74 points
    // high and the list starts at y 74.
    if (!m_navigationBar)
        return;
    const double width = view()->bounds().width();
    const double prompt = m_prompt.empty() ? 0 : kPromptHeight;
    m_promptLabel->setText(m_prompt);
    m_promptLabel->setHidden(m_prompt.empty());
    m_navigationBar->setFrame(Rect { 0, 0, width, prompt + kBarHeight });
    m_titleLabel->setFrame(Rect { 80, prompt, std::max(0.0, width - 160), kBarHeight });
    m_cancelButton->setFrame(Rect { 5, prompt + 5, 70, kBarHeight - 10 });
    m_loginButton->setFrame(Rect { std::max(0.0, width - 75), prompt + 5, 70, kBarHeight - 10 });
    if (m_tableView)
        m_tableView->setFrame(Rect { 0, prompt + kBarHeight, width, std::max(0.0, view()->bounds().height() - prompt - kBarHeight) });
}

void NetAuthenticationDialog::observeKeyboardAndRotation()
{
    // Observers are added once. The keyboard observer is always added; the orientation observer
    // only on a phone.
    if (m_keyboardObserver || m_orientationObserver.isActive())
        return;
    // Observers hold the dialog weakly: it goes once dismissed.
    std::weak_ptr<NetAuthenticationDialog> weak = std::static_pointer_cast<NetAuthenticationDialog>(shared_from_this());
    m_keyboardObserver = KeyboardNotifications::addObserver([weak](const KeyboardNotification& notification) {
        if (notification.name != kKeyboardWillShowNotification)
            return;
        if (auto self = weak.lock())
            self->keyboardWillShow(notification);
    });
    if (!isPhone())
        return;
    auto& device = Device::current();
    // Orientation notifications are started only if they are off, and that is recorded so the
    // destructor ends them.
    if (!device.isGeneratingDeviceOrientationNotifications()) {
        device.beginGeneratingDeviceOrientationNotifications();
        m_didEnableRotationNotifications = true;
    }
    m_orientationObserver = NotificationCenter::defaultCenter().addObserver(
        kDeviceOrientationDidChangeNotification, [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->orientationChanged(notification);
        });
}

void NetAuthenticationDialog::keyboardWillShow(const KeyboardNotification& notification)
{
    if (!isPhone() || !m_tableView)
        return;
    EdgeInsets insets = m_tableView->contentInset();
    // The bottom inset is set to the keyboard's height so the lower fields can scroll clear of it.
    // Phones only.
    insets.bottom = notification.endFrame.height();
    m_tableView->setContentInset(insets);
    EdgeInsets indicators = m_tableView->scrollIndicatorInsets();
    indicators.bottom = notification.endFrame.height();
    m_tableView->setScrollIndicatorInsets(indicators);
}

void NetAuthenticationDialog::orientationChanged(const Notification&)
{
    if (!isPhone())
        return;
    showTitle();
    const auto orientation = Application::shared().statusBarOrientation();
    // Turns the root view to match the status bar: upside down is pi, landscape left is -pi/2,
    // landscape right is pi/2.
    double angle = 0;
    if (orientation == InterfaceOrientation::PortraitUpsideDown)
        angle = std::numbers::pi;
    else if (orientation == InterfaceOrientation::LandscapeLeft)
        angle = -std::numbers::pi / 2;
    else if (orientation == InterfaceOrientation::LandscapeRight)
        angle = std::numbers::pi / 2;
    Rect frame = Screen::main().applicationFrame();
    // In landscape, width and height swap: a 320 by 460 application frame gives 460 by 320 bounds.
    if (isLandscape(orientation))
        frame = Rect { frame.origin.x, frame.origin.y, frame.height(), frame.width() };
    auto root = view();
    Animation::animate(kRotationDuration, [&] {
        root->setTransform(AffineTransform::makeRotation(angle));
        root->setBounds(Rect { 0, 0, frame.width(), frame.height() });
        root->setCenter(Point { frame.origin.x + frame.width() / 2, frame.origin.y + frame.height() / 2 });
    });
    // The bar and list are laid out again for the new bounds and prompt.
    layoutBarAndTable();
}

std::vector<std::shared_ptr<NetHTTPRequest>> NetAuthenticationDialog::requestsRequiringTheseCredentials() const
{
    std::vector<std::shared_ptr<NetHTTPRequest>> requests;
    auto url = m_request->url();
    for (const auto& waiting : waitingList()) {
        auto other = waiting->url();
        // Skips requests with a different kind of challenge, or where either request has no URL.
        if (waiting->authenticationNeeded() != m_request->authenticationNeeded() || !url || !other)
            continue;
        if (other->host() != url->host() || other->port() != url->port() || other->scheme() != url->scheme())
            continue;
        if (waiting->authenticationRealm() != m_request->authenticationRealm())
            continue;
        requests.push_back(waiting);
    }
    // Its own request comes last, so one answer covers every matching request.
    requests.push_back(m_request);
    return requests;
}

void NetAuthenticationDialog::loginWithCredentialsFromDialog()
{
    // Keeps this dialog alive through the loop and the dismissal, even if shownDialog is cleared
    // meanwhile.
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
        // The domain is set only for NTLM.
        if (servesNTLM()) {
            std::string domain = m_domainField ? m_domainField->text() : std::string();
            if (m_type == Type::Proxy)
                request->setProxyDomain(domain);
            else
                request->setDomain(domain);
        }
        request->retryUsingSuppliedCredentials();
        // Taken off the waiting list so no later dialog asks for it again; its own request isn't
        // on the list, so erasing it changes nothing.
        std::erase(waitingList(), request);
    }
    dismissDialog();
}

void NetAuthenticationDialog::cancelAuthenticationFromDialog()
{
    auto keep = shownDialog();
    for (const auto& request : requestsRequiringTheseCredentials()) {
        // Each matching request ends its wait with a cancel instead of credentials.
        request->cancelAuthentication();
        std::erase(waitingList(), request);
    }
    dismissDialog();
}

void NetAuthenticationDialog::dismissDialog()
{
    // The shown dialog is dismissed through dismiss(); any other instance is dismissed from its
    // own presenter.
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

void NetAuthenticationDialog::viewDidDisappear(bool)
{
    if (shownDialog().get() == this) {
        // Released at the end of the call that is running now.
        auto keep = shownDialog();
        RunLoop::main()->post([keep] {});
        shownDialog().reset();
    }
    // The next dialog is posted, not presented here, so it appears only after this one is fully
    // gone.
    RunLoop::main()->post([] { presentNext(); });
}

int NetAuthenticationDialog::numberOfSections() const
{
    // Two sections with NTLM, otherwise one.
    return servesNTLM() ? 2 : 1;
}

int NetAuthenticationDialog::numberOfRowsInSection(int section) const
{
    // Two rows in section 0 (user and password), one in any other section (domain).
    return section == 0 ? 2 : 1;
}

double NetAuthenticationDialog::heightForHeaderInSection(int section) const
{
    if (section != 0)
        return 0;
    // Only section 0 has a header: 54 points on a tablet, 30 elsewhere.
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad ? 54 : 30;
}

std::optional<std::string> NetAuthenticationDialog::titleForHeaderInSection(int section) const
{
    if (section != 0)
        return std::nullopt;
    // The realm is the header; with no realm, there is no header label.
    return m_request->authenticationRealm();
}

double NetAuthenticationDialog::heightForFooterInSection(int section) const
{
    // Only the last section has a footer, 30 points high.
    return section == numberOfSections() - 1 ? 30 : 0;
}

std::optional<std::string> NetAuthenticationDialog::titleForFooterInSection(int section) const
{
    if (section != numberOfSections() - 1)
        return std::nullopt;
    auto url = m_request->url();
    // Warns only for Basic authentication over a scheme other than https.
    if (m_request->authenticationScheme() == NetAuthenticationScheme::Basic && url && url->scheme() != "https")
        return "Password will be sent in the clear.";
    return "Password will be sent securely.";
}
