/*
 * Drives each password-based sharer through one table of services against local form-service
 * peers. A right login saves the link and the password, a wrong one keeps the login form open with
 * the service's refusal shown, and a dead host yields a URL-domain error instead of a new login.
 * Further tests check the blog's multipart photo upload, which statuses SHRRequest counts as
 * success and when it sends a body, and that huge or endlessly inflating answers stop at
 * sharing::kMaxReplyBytes with bounded memory, in the note service's transport too. logIn and
 * sendShareForm are called in that order, each waiting for its own form.
 */
#include "ServiceSharingTestSupport.h"

#include "peers/FormServicePeer.h"
#include "platform/net/NetErrors.h"
#include "sharing/NoteServiceHTTPTransport.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRRequest.h"
#include "sharing/SHRTumblr.h"
#include "sharing/SharingLimits.h"
#include "support/PeakMemory.h"
#include "utilities/LJSONDeserializer.h"

#include <thrift/transport/TTransportException.h>

#include <thread>

using namespace platform;
using peers::FormServicePeer;
using platform::net::URL;
using sharingtest::ServiceSharingTest;

namespace {

// The link and title carry &, + and =, so any value sent without escaping would arrive changed and
// fail the checks.
constexpr const char* kLink = "https://example.com/a?b=1&c=d";
constexpr const char* kTitle = "Tom & Jerry + more";
// A password that only survives when every form value is escaped.
constexpr const char* kPassword = "p+ss&w=rd;%";

// Any parse failure gives an empty Dictionary, so the lookups made on it afterwards just find
// nothing.
Dictionary jsonObject(const std::string& text)
{
    return LJSONDeserializer::deserializer()->deserializeAsDictionary_error(Data(text.begin(), text.end())).value_or(Dictionary {});
}

// Reads object[path0][path1] as a string, giving an empty string when either level is absent or of
// the wrong type, so a malformed payload fails the equality check instead of throwing.
std::string member(const Dictionary& object, const std::string& path0, const std::string& path1)
{
    auto outer = object.find(path0);
    if (outer == object.end() || !outer->second.isDictionary())
        return {};
    auto inner = outer->second.asDictionary().find(path1);
    return inner != outer->second.asDictionary().end() && inner->second.isString() ? inner->second.asString() : std::string();
}

// One row of the table that every password test loops over, giving the sharer, its peer and what
// to type and expect.
struct PasswordService {
    const char* sharerId;
    FormServicePeer::Service service;
    // Middle part of the "sharing.<group>.host" setting that serve points at the peer.
    const char* settingsGroup;
    // Both the auth-store key and the login-form row key for the account name, "email" or
    // "username".
    const char* userKey;
    // Values typed into the share form (none: the sharer has no share form).
    std::vector<std::pair<std::string, std::string>> shareForm;
    // What the service refuses wrong credentials with, as the login alert shows it.
    const char* refusal;
    // Checks the fields the peer stored for the single saved item, keyed by the names the service
    // receives, which need not match the form keys.
    std::function<void(const std::map<std::string, std::string>&)> checkSaved;
};

// Five entries; the expected values show each sharer's own mapping, e.g. the feed reader's typed
// text arriving as snippet and share "1" as "true", and the blog's twitter "1" as send-to-twitter
// "auto".
std::vector<PasswordService> passwordServices()
{
    return {
        { "SHRGoogleReader", FormServicePeer::Service::FeedReader, "feed_reader", "email",
            { { "text", "a note + more" }, { "share", "1" } }, "Incorrect username and password",
            [](const std::map<std::string, std::string>& saved) {
                EXPECT_EQ(saved.at("url"), kLink);
                EXPECT_EQ(saved.at("title"), kTitle);
                EXPECT_EQ(saved.at("snippet"), "a note + more");
                EXPECT_EQ(saved.at("share"), "true");
                EXPECT_EQ(saved.at("srcTitle"), "Lumorande App");
            } },
        { "SHRInstapaper", FormServicePeer::Service::ReadingList, "reading_list", "username", {},
            "Sorry, Instapaper did not accept your credentials. Please try again.",
            [](const std::map<std::string, std::string>& saved) { EXPECT_EQ(saved.at("url"), kLink); } },
        { "SHRReadItLater", FormServicePeer::Service::ReadLater, "read_later", "username", { { "tags", "t1 \"t2\"" } },
            "User was not found.",
            [](const std::map<std::string, std::string>& saved) {
                // The read-later peer receives its items and tags as JSON text in form fields, so
                // they are parsed before the member checks.
                auto added = jsonObject(saved.at("new"));
                EXPECT_EQ(member(added, "0", "url"), kLink);
                EXPECT_EQ(member(added, "0", "title"), kTitle);
                auto tags = jsonObject(saved.at("update_tags"));
                EXPECT_EQ(member(tags, "0", "tags"), "t1 \"t2\"");
            } },
        { "SHRPinboard", FormServicePeer::Service::BookmarkBoard, "bookmark_board", "username",
            { { "tags", "a+b c&d" }, { "text", "notes=1" } }, "Could not authenticate you. Please relogin.",
            [](const std::map<std::string, std::string>& saved) {
                EXPECT_EQ(saved.at("url"), kLink);
                EXPECT_EQ(saved.at("description"), kTitle);
                EXPECT_EQ(saved.at("tags"), "a+b c&d");
                EXPECT_EQ(saved.at("extended"), "notes=1");
                EXPECT_EQ(saved.at("shared"), "no");
            } },
        { "SHRTumblr", FormServicePeer::Service::Blog, "blog", "email", { { "slug", "my/slug&x" }, { "twitter", "1" } },
            "Invalid email or password.",
            [](const std::map<std::string, std::string>& saved) {
                EXPECT_EQ(saved.at("type"), "link");
                EXPECT_EQ(saved.at("url"), kLink);
                EXPECT_EQ(saved.at("name"), kTitle);
                EXPECT_EQ(saved.at("slug"), "my/slug&x");
                EXPECT_EQ(saved.at("send-to-twitter"), "auto");
                EXPECT_EQ(saved.at("private"), "0");
            } },
    };
}

// Builds a fresh link item per call with tags set on it.
std::shared_ptr<SHRItem> linkItem()
{
    auto item = SHRItem::URL_title(*URL::parse(kLink), std::string(kTitle));
    item->tags = "x y";
    return item;
}

class PasswordSharerTest : public ServiceSharingTest {
protected:
    // The read-later API key is set for every service; it matches the "app-key" each peer is
    // created with.
    void serve(const PasswordService& service, const std::string& host)
    {
        set(std::string("sharing.") + service.settingsGroup + ".host", host);
        set("sharing.read_later.api_key", "app-key");
    }

    // Logs in through the form with this password; answers the sharer.
    std::shared_ptr<SHRSharer> logIn(const PasswordService& service, const std::string& password)
    {
        // No credentials are stored beforehand, so the share opens a login form before anything is
        // sent.
        auto sharer = SHRSharer::shareItem(service.sharerId, linkItem());
        EXPECT_TRUE(sharer);
        EXPECT_TRUE(settleUntil([] { return shownLoginForm() != nullptr; })) << service.sharerId;
        auto form = shownLoginForm();
        // The failed expectation is already recorded; returning the sharer lets the caller's own
        // checks report what else went wrong.
        if (!form)
            return sharer;
        // Fills the account and password rows by key, then validateForm submits the login.
        fill(*form, 0, service.userKey, "alice@example.com");
        fill(*form, 0, "password", password);
        form->validateForm();
        return sharer;
    }

    // Sends the share form when the sharer has one.
    void sendShareForm(const PasswordService& service, SHRSharer& sharer)
    {
        if (service.shareForm.empty())
            return;
        // The title check skips the login form, so this waits until the share form itself is
        // showing.
        ASSERT_TRUE(settleUntil([&] { return shownForm() && shownForm()->title() != "Login"; })) << service.sharerId;
        auto form = shownForm();
        EXPECT_EQ(form->rightButtonTitle(), "Send to " + sharer.sharerTitle());
        for (auto& [key, value] : service.shareForm)
            fill(*form, 0, key, value);
        form->validateForm();
    }
};

}

TEST_F(PasswordSharerTest, EachServiceLogsInAndSavesTheLink)
{
    for (auto& service : passwordServices()) {
        SCOPED_TRACE(service.sharerId);
        // A fresh peer with one account per service; clearing the recorder makes only this share's
        // notifications count.
        FormServicePeer peer(service.service, "app-key");
        peer.addAccount("alice@example.com", kPassword);
        serve(service, peer.host());
        recorder.names.clear();

        auto sharer = logIn(service, kPassword);
        sendShareForm(service, *sharer);
        ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
        // Exactly start then finish; on failure the alert count printed with it hints at what the
        // sharer showed instead.
        EXPECT_EQ(recorder.names, (std::vector<std::string> { kSHRSendDidStartNotification, kSHRSendDidFinish })) << alertMessages().size();
        EXPECT_EQ(peer.logins(), 1);
        ASSERT_EQ(peer.saved().size(), 1u);
        service.checkSaved(peer.saved().front());
        // The stored password must equal the typed one with every special character intact.
        EXPECT_EQ(SHR::getAuthValueForKey_forSharer("password", service.sharerId), kPassword);
        EXPECT_TRUE(alertMessages().empty());
        // Waiting for the view to close keeps the next service from finding this one's form.
        settleUntil([] { return !SHR::currentHelper().currentView(); });
    }
}

TEST_F(PasswordSharerTest, WrongPasswordIsRefusedAtLoginAndNothingIsStored)
{
    for (auto& service : passwordServices()) {
        SCOPED_TRACE(service.sharerId);
        FormServicePeer peer(service.service, "app-key");
        peer.addAccount("alice@example.com", kPassword);
        serve(service, peer.host());

        // A wrong password against a peer that knows the right one should draw the service's own
        // refusal, prefixed with "Login Error: ".
        auto sharer = logIn(service, "wrong");
        ASSERT_TRUE(settleUntil([] { return !AlertView::visibleAlerts().empty(); }));
        EXPECT_EQ(alertMessages(), (std::vector<std::string> { std::string("Login Error: ") + service.refusal }));
        EXPECT_FALSE(sharer->isAuthorized());
        EXPECT_TRUE(shownLoginForm()) << "the form stays open for another try";
        EXPECT_TRUE(peer.saved().empty());
        // Dismissing alerts and hiding the view leaves the next service starting with no alert or
        // form showing.
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        SHR::currentHelper().hideCurrentViewControllerAnimated(false);
        settleUntil([] { return !SHR::currentHelper().currentView(); });
    }
}

TEST_F(PasswordSharerTest, NetworkFailureIsReportedAsSuchNotAsBadCredentials)
{
    // A port from closedPort, where nothing answers, so every request fails at the network level.
    const std::string dead = "localhost:" + std::to_string(closedPort());
    for (auto& service : passwordServices()) {
        SCOPED_TRACE(service.sharerId);
        serve(service, dead);
        recorder.names.clear();
        // Stored credentials let the share skip the login form, so only the send itself meets the
        // dead host.
        SHR::setAuthValue_forKey_forSharer("alice@example.com", service.userKey, service.sharerId);
        SHR::setAuthValue_forKey_forSharer(kPassword, "password", service.sharerId);

        auto sharer = SHRSharer::shareItem(service.sharerId, linkItem());
        sendShareForm(service, *sharer);
        ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
        EXPECT_EQ(recorder.names.back(), kSHRSendDidFailWithError);
        ASSERT_TRUE(sharer->lastError);
        // The error keeps the URL domain rather than being turned into an authorization refusal.
        EXPECT_EQ(sharer->lastError->domain(), kURLErrorDomain);
        EXPECT_EQ(alertMessages(), (std::vector<std::string> { "Error: " + sharer->lastError->localizedDescription() }));
        settleUntil([] { return !SHR::currentHelper().currentView(); });
        EXPECT_FALSE(shownLoginForm()) << "no new login is asked for";
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(PasswordSharerTest, BlogPhotoGoesAsMultipartWithOnlyTheFilledParts)
{
    FormServicePeer peer(FormServicePeer::Service::Blog);
    peer.addAccount("alice@example.com", "pw");
    set("sharing.blog.host", peer.host());
    SHR::setAuthValue_forKey_forSharer("alice@example.com", "email", "SHRTumblr");
    SHR::setAuthValue_forKey_forSharer("pw", "password", "SHRTumblr");

    auto sharer = SHRSharer::shareItem("SHRTumblr", SHRItem::image(sharingtest::picture(8, 6)));
    ASSERT_TRUE(settleUntil([] { return shownForm() != nullptr; }));
    auto form = shownForm();
    // The caption row comes first but is left empty before validating, so no caption part should
    // be sent.
    EXPECT_EQ(form->sections().front().rows.front().key, "caption");
    form->validateForm();
    ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.names.back(), kSHRSendDidFinish);
    ASSERT_EQ(peer.saved().size(), 1u);
    auto saved = peer.saved().front();
    std::vector<std::string> names;
    for (auto& [name, value] : saved)
        names.push_back(name);
    // The saved map iterates keys in sorted order, so this list is alphabetical; caption and any
    // title are absent because nothing was filled for them.
    EXPECT_EQ(names, (std::vector<std::string> { "data", "email", "password", "private", "twitter", "type" }));
    EXPECT_EQ(saved["type"], "photo");
    EXPECT_EQ(saved["data"].substr(0, 2), "\xFF\xD8") << "the JPEG bytes";
}

TEST_F(ServiceSharingTest, ServiceRequestSuccessIsOnly200Or201)
{
    peers::OriginServer server;
    server.route("/204", peers::Answer::statusOnly(204));
    server.route("/201", peers::Answer::statusOnly(201, "made"));
    server.route("/echo", peers::Answer::text("ok"));
    struct Case {
        std::string path;
        std::optional<std::string> params;
        bool success;
    };
    for (auto& [path, params, success] : std::vector<Case> {
             { "/204", std::nullopt, false }, { "/201", std::nullopt, true }, { "/echo", std::string("n=\xC3\xA9t\xC3\xA9"), true } }) {
        bool done = false;
        auto request = SHRRequest::initWithURL_params_delegate_isFinishedSelector_method_autostart(
            *URL::parse(server.url(path)), params, [&](SHRRequest&) { done = true; }, "PUT", SHRRequest::Autostart::Yes);
        ASSERT_TRUE(settleUntil([&] { return done; }));
        EXPECT_EQ(request->success(), success) << path;
    }
    // Without params the method given is not used and no body goes out; with them both do.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The first request was asked as PUT with no params, yet the peer saw GET; with params the PUT
    // and its exact body go out.
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[2].method, "PUT");
    EXPECT_EQ(requests[2].body, "n=\xC3\xA9t\xC3\xA9");

    bool done = false;
    // A refused connection finishes too, with success false, an error set and an empty result.
    auto failed = SHRRequest::initWithURL_params_delegate_isFinishedSelector_method_autostart(
        *URL::parse("http://127.0.0.1:" + std::to_string(closedPort()) + "/"), std::nullopt, [&](SHRRequest&) { done = true; }, "GET",
        SHRRequest::Autostart::Yes);
    ASSERT_TRUE(settleUntil([&] { return done; }));
    EXPECT_FALSE(failed->success());
    EXPECT_TRUE(failed->error());
    EXPECT_EQ(failed->getResult(), "");
}

// A service's answer that inflates without end, or is merely huge, ends at the sharing
// limit with a clear error, and memory is bounded by that limit, not by the answer.
TEST_F(ServiceSharingTest, AServicesAnswerEndsAtTheLimit)
{
    peers::OriginServer server;
    // 512ull << 20 is 512 MiB once inflated and 6 << 20 is 6 MiB, both meant to exceed the reply
    // limit.
    server.route("/bomb", peers::Answer::gzipBomb(512ull << 20));
    server.route("/huge", peers::Answer::text(std::string(6 << 20, 'x')));
    server.route("/small", peers::Answer::text("small"));
    // A small answer first: what every load opens once (the network library) is not the bomb's.
    bool warmedUp = false;
    auto first = SHRRequest::initWithURL_params_delegate_isFinishedSelector_method_autostart(
        *URL::parse(server.url("/small")), std::nullopt, [&](SHRRequest&) { warmedUp = true; }, "GET", SHRRequest::Autostart::Yes);
    ASSERT_TRUE(settleUntil([&] { return warmedUp; }));
    EXPECT_TRUE(first->success());
    for (const char* path : { "/bomb", "/huge" }) {
        SCOPED_TRACE(path);
        // Resetting the peak per path makes each measurement cover only its own request.
        ASSERT_TRUE(testsupport::resetPeakMemory());
        const auto start = testsupport::residentBytes("VmRSS");
        bool done = false;
        auto request = SHRRequest::initWithURL_params_delegate_isFinishedSelector_method_autostart(
            *URL::parse(server.url(path)), std::nullopt, [&](SHRRequest&) { done = true; }, "GET", SHRRequest::Autostart::Yes);
        ASSERT_TRUE(settleUntil([&] { return done; }));
        const auto peak = testsupport::residentBytes();
        EXPECT_FALSE(request->success());
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->code(), net::URLErrorDataLengthExceedsMaximum);
        ASSERT_TRUE(start && peak);
        // Growth from the starting resident size to the peak must stay under the bound boundedPeak
        // derives from kMaxReplyBytes; the message shifts by 20 to print MiB.
        EXPECT_LT(testsupport::growthOver(*start, *peak), testsupport::boundedPeak(sharing::kMaxReplyBytes))
            << "grew by " << ((testsupport::growthOver(*start, *peak)) >> 20) << " MiB";
    }

    // The note service's transport (synchronous, off the main thread) refuses it too.
    std::string failure;
    // The transport is used from its own thread; join comes before reading failure, so the write
    // inside the lambda is complete when checked.
    std::thread worker([&] {
        NoteServiceHTTPTransport transport(*URL::parse(server.url("/bomb")));
        try {
            // flush is expected to throw TTransportException on the oversized answer, and its text
            // is kept as proof it stopped.
            transport.flush();
        } catch (const apache::thrift::transport::TTransportException& e) {
            failure = e.what();
        }
    });
    worker.join();
    EXPECT_FALSE(failure.empty()) << "the transport stops at the limit";
}
