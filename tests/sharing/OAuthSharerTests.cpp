/*
 * Drives the OAuth-based sharers end to end against a local provider peer and a headless web view
 * world: the micro-blog sharer with browser authorisation, user-name log-in, link shortening,
 * image upload and following, and the bookmarks sharer with plaintext signing and token refresh.
 * The fixture registers consumers with the peer and points every configured host at it; tests then
 * start a share and wait with settleUntil or runUntil for a view, an alert or the recorder's end.
 * authorizeInWebView plays the user's part on the authorise page by asking the peer for its
 * redirect and making the web view's pending page redirect there. The last two tests check photo
 * re-encoding and callback matching on their own.
 */
#include "ServiceSharingTestSupport.h"

#include "peers/OAuthProviderPeer.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/headless/WebViewDouble.h"
#include "platform/net/CookieJar.h"
#include "platform/net/NetErrors.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Label.h"
#include "sharing/SHRDelicious.h"
#include "sharing/SHRItem.h"
#include "sharing/SHROAuthView.h"
#include "sharing/SHRRequest.h"
#include "sharing/SHRTwitter.h"
#include "sharing/SHRTwitterForm.h"
#include "support/TestSupport.h"

using namespace platform;
using peers::OAuthProviderPeer;
using platform::net::URL;
using sharingtest::ServiceSharingTest;

namespace {

// The micro-blog consumer is registered with the peer together with its callback, the bookmarks
// one without; the & in the micro-blog secret has to survive escaping into the signing key.
constexpr const char* kConsumerKey = "mb-key";
constexpr const char* kConsumerSecret = "mb-secret&more";
constexpr const char* kCallback = "https://app.test/lumorandeCallBack";
constexpr const char* kBookmarksKey = "bm-key";
constexpr const char* kBookmarksSecret = "bm-secret";
constexpr const char* kBookmarksCallback = "https://app.test/oauthcallback";

// Asks a URL once without following its redirect, as a browser's first step does, and
// answers the redirect's target.
class RedirectCatcher final : public net::URLConnectionDelegate {
public:
    // Returning no request stops the redirect from being followed, and the Location header of the
    // redirect response is kept for the test.
    std::optional<net::URLRequest> willSendRequest(net::URLConnection&, net::URLRequest, const net::URLResponse& response) override
    {
        location = response.allHeaderFields().get("Location");
        return std::nullopt;
    }
    void didFinishLoading(net::URLConnection&) override { done = true; }
    // Finishing and failing both mark the exchange as over, so a waiter on done ends either way.
    void didFailWithError(net::URLConnection&, const Error&) override { done = true; }
    // Stays empty when no redirect was seen or the redirect carried no Location header.
    std::optional<std::string> location;
    bool done { false };
};

class OAuthSharerTest : public ServiceSharingTest {
protected:
    void SetUp() override
    {
        ServiceSharingTest::SetUp();
        // The consumers and shortener credentials registered here are the same values as the
        // settings written below, so requests built from the settings pass the peer's checks.
        peer.addConsumer(kConsumerKey, kConsumerSecret, kCallback);
        peer.addConsumer(kBookmarksKey, kBookmarksSecret);
        peer.setShortener("lumorande", "short-key");
        set("sharing.microblog.consumer_key", kConsumerKey);
        set("sharing.microblog.consumer_secret", kConsumerSecret);
        set("sharing.microblog.oauth_host", peer.host());
        set("sharing.microblog.api_host", peer.host());
        set("sharing.microblog.callback", kCallback);
        set("sharing.image_host.host", peer.host());
        set("sharing.shortener.host", peer.host());
        set("sharing.shortener.login", "lumorande");
        set("sharing.shortener.api_key", "short-key");
        set("sharing.bookmarks.consumer_key", kBookmarksKey);
        set("sharing.bookmarks.consumer_secret", kBookmarksSecret);
        set("sharing.bookmarks.login_host", peer.host());
        set("sharing.bookmarks.api_host", peer.host());
        set("sharing.bookmarks.callback", kBookmarksCallback);
        // The authorise pages answer only once the test has asked the provider for them.
        world->pagesMatching("https://" + peer.host() + "/oauth/*").latency = 1.0;
    }

    static std::shared_ptr<SHROAuthView> shownAuthorizeView()
    {
        // The authorise view is found as the top controller of the navigation controller currently
        // shown; any other current view, or none, gives null.
        auto navigation = std::dynamic_pointer_cast<SHRNavigationController>(SHR::currentHelper().currentView());
        return navigation ? std::dynamic_pointer_cast<SHROAuthView>(navigation->topViewController()) : nullptr;
    }
    static std::shared_ptr<SHRTwitterForm> shownTwitterForm()
    {
        // Same lookup as above, for the micro-blog compose form.
        auto navigation = std::dynamic_pointer_cast<SHRNavigationController>(SHR::currentHelper().currentView());
        return navigation ? std::dynamic_pointer_cast<SHRTwitterForm>(navigation->topViewController()) : nullptr;
    }

    // Serves the loop without moving the clock, so that the authorise page waits.
    static bool runUntil(const std::function<bool()>& done) { return testsupport::runUntil(done, 15); }

    // The user's step in the authorise page: the provider's own answer (its redirect to
    // the callback) is what the web view then follows.
    void authorizeInWebView(SHROAuthSharer& sharer)
    {
        // The authorise view must be on screen before the sharer's request token and authorise URL
        // are read; on timeout the alerts are printed, since a failed request-token step shows as
        // an alert.
        ASSERT_TRUE(runUntil([] { return shownAuthorizeView() != nullptr; })) << ::testing::PrintToString(alertMessages());
        ASSERT_TRUE(sharer.requestToken() && sharer.authorizeURL());
        // Built the same way as the address the web view loads, so the redirect set below lands on
        // the page the view is waiting for.
        std::string page = sharer.authorizeURL()->absoluteString() + "?oauth_token=" + *sharer.requestToken()->key;
        auto catcher = std::make_shared<RedirectCatcher>();
        // The peer is asked directly, outside the web view, and its redirect to the callback with
        // token and verifier is captured rather than followed.
        auto connection = net::URLConnection::create(net::URLRequest(*URL::parse(page)), catcher);
        ASSERT_TRUE(runUntil([&] { return catcher->done; }));
        ASSERT_TRUE(catcher->location);
        // Giving the waiting page this redirect lets the view's pending load end there, as if the
        // user had approved the request.
        world->page(page).redirectTo = *catcher->location;
        redirectedTo = *catcher->location;
    }

    std::shared_ptr<SHRSharer> storedTwitterToken()
    {
        // Grants an access token from the peer for the micro-blog consumer and stores both halves
        // as the sharer's auth values, so sharing starts authorised and skips the authorise page.
        auto grant = peer.grantAccessToken(kConsumerKey);
        SHR::setAuthValue_forKey_forSharer(grant.key, "accessKey", "SHRTwitter");
        SHR::setAuthValue_forKey_forSharer(grant.secret, "accessSecret", "SHRTwitter");
        return nullptr;
    }

    OAuthProviderPeer peer;
    // Target of the redirect captured by authorizeInWebView, kept for checks on the verifier and
    // the journal.
    std::string redirectedTo;
};

}

TEST_F(OAuthSharerTest, MicroBlogAuthorisesInTheWebViewShortensTheLinkAndPosts)
{
    auto sharer = std::dynamic_pointer_cast<SHRTwitter>(
        SHRSharer::shareItem("SHRTwitter", SHRItem::URL_title(*URL::parse("https://example.com/page?x=1&y=2"), std::string("A & B"))));
    ASSERT_TRUE(sharer);
    authorizeInWebView(*sharer);
    EXPECT_NE(redirectedTo.find("oauth_verifier=v%2F%2B"), std::string::npos) << "a verifier that needs decoding";

    // Waiting for the compose form covers the callback, the access-token exchange and the
    // shortening; on failure the peer's refusals show which request it rejected.
    ASSERT_TRUE(settleUntil([] { return shownTwitterForm() != nullptr; })) << ::testing::PrintToString(peer.refusals());
    // The web view followed the provider's redirect and was refused the callback's load.
    auto journal = world->journalTexts();
    // The journal records the view asking whether to load the redirect target and being answered
    // no, and only one journal entry mentions the callback, so it was not asked about or loaded
    // again.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "ask 5 " + redirectedTo + " no"), journal.end())
        << ::testing::PrintToString(journal);
    EXPECT_EQ(
        std::count_if(journal.begin(), journal.end(), [](const std::string& call) { return call.find(kCallback) != std::string::npos; }),
        1);
    // Exactly one access token is issued, and its key, secret and session handle all end up stored
    // for the sharer.
    EXPECT_EQ(peer.accessTokensIssued(), 1);
    EXPECT_TRUE(SHR::getAuthValueForKey_forSharer("accessKey", "SHRTwitter"));
    EXPECT_TRUE(SHR::getAuthValueForKey_forSharer("accessSecret", "SHRTwitter"));
    EXPECT_TRUE(SHR::getAuthValueForKey_forSharer("sessionHandle", "SHRTwitter"));
    // The shortener receives the link exactly as given, query included.
    EXPECT_EQ(peer.shortened(), (std::vector<std::string> { "https://example.com/page?x=1&y=2" }));

    auto form = shownTwitterForm();
    // The composed text is the title, a space and the short link, with the title's & left as it
    // is; the counter shows 118 for this 22-character text.
    EXPECT_EQ(form->textView()->text(), "A & B https://sho.rt/1");
    EXPECT_EQ(form->counter()->text(), "118");
    EXPECT_EQ(form->rightButtonTitle(), "Send to Twitter");
    // The edited text, with its + and &, must reach the peer unchanged.
    form->textView()->setText("A & B + more https://sho.rt/1");
    form->save();
    ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.names, (std::vector<std::string> { kSHRSendDidStartNotification, kSHRSendDidFinish }));
    EXPECT_EQ(peer.statuses(), (std::vector<std::string> { "A & B + more https://sho.rt/1" }));
    // An empty refusal list means every request the sharer made was signed in a way the peer
    // accepted.
    EXPECT_TRUE(peer.refusals().empty()) << ::testing::PrintToString(peer.refusals());
}

TEST_F(OAuthSharerTest, MicroBlogImageGoesThroughTheImageHostThenTheStatus)
{
    // With a stored token the compose form opens directly, without any authorise page.
    storedTwitterToken();
    auto sharer = SHRSharer::shareItem("SHRTwitter", SHRItem::image_title(sharingtest::picture(40, 30), std::string("Pic")));
    ASSERT_TRUE(settleUntil([] { return shownTwitterForm() != nullptr; }));
    auto form = shownTwitterForm();
    EXPECT_TRUE(form->hasAttachment);
    EXPECT_EQ(form->counter()->text(), "Image + 112");
    form->save();
    ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
    // One start and one finish for the share, after the status that carries the image's link.
    EXPECT_EQ(recorder.names, (std::vector<std::string> { kSHRSendDidStartNotification, kSHRSendDidFinish }));
    // The image goes to the image host once, with the title as its message.
    ASSERT_EQ(peer.uploads().size(), 1u);
    EXPECT_EQ(peer.uploads().front().message, "Pic");
    EXPECT_EQ(peer.uploads().front().media.substr(0, 2), "\xFF\xD8");
    // The status carries the title followed by the link the image host answered with.
    EXPECT_EQ(peer.statuses(), (std::vector<std::string> { "Pic https://img.test/i/1" }));
}

TEST_F(OAuthSharerTest, MicroBlogProfilePictureAndFollowingTheApplication)
{
    storedTwitterToken();
    auto picture = SHRItem::image_title(sharingtest::picture(40, 30), std::string("Me"));
    // A profile_update value of 1 sends the picture to the profile-image call instead of the image
    // host, and no status follows.
    picture->setCustomValue_forKey("1", "profile_update");
    auto sharer = SHRSharer::shareItem("SHRTwitter", picture);
    ASSERT_TRUE(settleUntil([] { return shownTwitterForm() != nullptr; }));
    shownTwitterForm()->save();
    ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.names, (std::vector<std::string> { kSHRSendDidStartNotification, kSHRSendDidFinish }))
        << ::testing::PrintToString(alertMessages());
    ASSERT_EQ(peer.profileImages().size(), 1u);
    EXPECT_EQ(peer.profileImages().front().substr(0, 2), "\xFF\xD8");
    EXPECT_TRUE(peer.uploads().empty()) << "not through the image host";
    EXPECT_TRUE(peer.statuses().empty()) << "no status follows";

    // With the user-name log-in, a "followMe" switch left on follows the account once.
    settleUntil([] { return !SHR::currentHelper().currentView(); });
    recorder.names.clear();
    // A sharer made directly with xAuth on is authorised by the token stored above, so send is
    // called without any form.
    auto follower = SHRSharer::make<SHRTwitter>();
    follower->xAuth = true;
    ASSERT_TRUE(follower->isAuthorized());
    follower->item = SHRItem::text("hello");
    follower->item->setCustomValue_forKey("hello followers", "status");
    follower->item->setCustomValue_forKey("1", "followMe");
    ASSERT_TRUE(follower->send());
    // Waits for the follow call as well as the end of the send.
    ASSERT_TRUE(settleUntil([&] { return recorder.ended() && !peer.follows().empty(); }));
    EXPECT_EQ(peer.follows(), (std::vector<std::string> { "lumorande" }));
    EXPECT_EQ(peer.statuses(), (std::vector<std::string> { "hello followers" }));
    // The followMe value is removed from the item once the follow has been made.
    EXPECT_FALSE(follower->item->customValueForKey("followMe"));
}

TEST_F(OAuthSharerTest, MicroBlogUserNameLogInTradesThePasswordForATokenAndFollows)
{
    // Only this user name and password pass the peer's user-name log-in.
    peer.addXAuthUser("ann", "right");
    auto sharer = SHRSharer::make<SHRTwitter>();
    sharer->xAuth = true;
    sharer->item = SHRItem::text("from the form");
    sharer->share();
    ASSERT_TRUE(settleUntil([] { return shownLoginForm() != nullptr; }));
    auto login = shownLoginForm();
    // The log-in form's first section has three rows, the third being the follow switch labelled
    // with the account name.
    ASSERT_EQ(login->sections().at(0).rows.size(), 3u);
    EXPECT_EQ(login->sections().at(0).rows[2].label, "Follow @lumorande");

    // A wrong password: the service's answer is told and the form stays.
    fill(*login, 0, "username", "ann");
    fill(*login, 0, "password", "wrong");
    login->validateForm();
    ASSERT_TRUE(settleUntil([] { return !platform::AlertView::visibleAlerts().empty(); }));
    // The alert shows the service's own error text, and after it is dismissed the same form is
    // still the one shown.
    EXPECT_NE(alertMessages().front().find("Invalid user name or password"), std::string::npos)
        << ::testing::PrintToString(alertMessages());
    platform::AlertView::visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(shownLoginForm(), login);

    fill(*login, 0, "password", "right");
    login->validateForm();
    ASSERT_TRUE(settleUntil([] { return shownTwitterForm() != nullptr; }));
    EXPECT_FALSE(SHR::getAuthValueForKey_forSharer("password", "SHRTwitter")) << "the password is traded, never kept";
    EXPECT_TRUE(SHR::getAuthValueForKey_forSharer("accessKey", "SHRTwitter"));
    // The follow row was left untouched and sets followMe to 1 on the item, so the send below also
    // follows.
    EXPECT_EQ(sharer->item->customValueForKey("followMe"), "1");
    shownTwitterForm()->save();
    ASSERT_TRUE(settleUntil([&] { return recorder.ended() && !peer.follows().empty(); }));
    EXPECT_EQ(recorder.names.back(), kSHRSendDidFinish) << ::testing::PrintToString(alertMessages());
    EXPECT_EQ(peer.follows(), (std::vector<std::string> { "lumorande" }));
    EXPECT_EQ(peer.statuses(), (std::vector<std::string> { "from the form" }));
}

TEST_F(OAuthSharerTest, MicroBlogRefusedTokenAsksForAuthorisationAgain)
{
    storedTwitterToken();
    // The stored token is still present locally, but the peer now rejects it, so the status call
    // fails as unauthenticated.
    peer.revokeAccessTokens();
    auto sharer = SHRSharer::shareItem("SHRTwitter", SHRItem::text("hello"));
    ASSERT_TRUE(settleUntil([] { return shownTwitterForm() != nullptr; }));
    shownTwitterForm()->save();
    ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.names.back(), kSHRSendDidFailWithError);
    // The unauthenticated answer is reported with the relogin alert, and then the sharer starts
    // the authorisation again.
    EXPECT_EQ(alertMessages(), (std::vector<std::string> { "Error: Could not authenticate you. Please relogin." }));
    // The new authorisation starts with a fresh request token.
    ASSERT_TRUE(settleUntil([] { return shownAuthorizeView() != nullptr; }));
    EXPECT_TRUE(peer.statuses().empty());
    // Cancelling the new authorisation must close every view.
    shownAuthorizeView()->cancel();
    EXPECT_TRUE(settleUntil([] { return !SHR::currentHelper().currentView(); }));
}

TEST_F(OAuthSharerTest, MicroBlogNetworkFailureIsNoLoginMatter)
{
    storedTwitterToken();
    set("sharing.microblog.api_host", "localhost:" + std::to_string(closedPort()));
    auto sharer = SHRSharer::shareItem("SHRTwitter", SHRItem::text("hello"));
    ASSERT_TRUE(settleUntil([] { return shownTwitterForm() != nullptr; }));
    shownTwitterForm()->save();
    ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.names.back(), kSHRSendDidFailWithError);
    ASSERT_TRUE(sharer->lastError);
    // A connection refused on the closed port fails in the URL error domain and is not taken for
    // an authorisation problem, so no authorise view opens and the stored key stays.
    EXPECT_EQ(sharer->lastError->domain(), kURLErrorDomain);
    settleUntil([] { return !SHR::currentHelper().currentView(); });
    EXPECT_FALSE(shownAuthorizeView());
    EXPECT_TRUE(SHR::getAuthValueForKey_forSharer("accessKey", "SHRTwitter")) << "the token is kept";
}

TEST_F(OAuthSharerTest, ShortenerAnswerIsUsedOnlyWhenItIsAWebAddress)
{
    // Each case gives the shortener's answer, the text the form must show and whether one alert is
    // expected.
    struct Case {
        peers::Answer answer;
        std::string status;
        bool alert;
    };
    const std::string link = "https://example.com/long";
    // A web address is used with its trailing CR LF trimmed; the already-shortened marker keeps
    // the long link without an alert; a script address, a relative path and an error status, even
    // one whose body is a web address, keep the long link and raise an alert.
    std::vector<Case> cases {
        { peers::Answer::text("https://sho.rt/x\r\n"), "T https://sho.rt/x", false },
        { peers::Answer::text("ALREADY_A_BITLY_LINK"), "T " + link, false },
        { peers::Answer::text("javascript:alert(1)"), "T " + link, true },
        { peers::Answer::text("/relative"), "T " + link, true },
        { peers::Answer::statusOnly(500, "https://sho.rt/error"), "T " + link, true },
    };
    for (auto& [answer, status, alert] : cases) {
        SCOPED_TRACE(status);
        // Routing replaces the shortener's answer for this case, and the token is stored again so
        // the sharer needs no authorisation.
        peer.server().route("/v3/shorten", answer);
        storedTwitterToken();
        auto sharer = std::dynamic_pointer_cast<SHRTwitter>(SHRSharer::sharerNamed("SHRTwitter"));
        sharer->item = SHRItem::URL_title(*URL::parse(link), std::string("T"));
        // shortenURL is called directly on a sharer with its item set, so only the shortening and
        // the form it opens are exercised.
        sharer->shortenURL();
        ASSERT_TRUE(settleUntil([] { return shownTwitterForm() != nullptr; }));
        EXPECT_EQ(shownTwitterForm()->textView()->text(), status);
        EXPECT_EQ(AlertView::visibleAlerts().size(), alert ? 1u : 0u);
        // Dismissing the alerts, cancelling the form and waiting for the views to close let the
        // next case start with an empty screen and no alert counted twice.
        for (auto& shown : AlertView::visibleAlerts())
            shown->dismissWithClickedButtonIndex(0, false);
        shownTwitterForm()->cancel();
        settleUntil([] { return !SHR::currentHelper().currentView(); });
    }
}

TEST_F(OAuthSharerTest, BookmarksAuthoriseWithPlaintextAndRefreshAnExpiredTokenOnce)
{
    auto item = SHRItem::URL_title(*URL::parse("https://example.com/b?q=%C3%A9"), std::string("Bookmark"));
    auto sharer = std::dynamic_pointer_cast<SHRDelicious>(SHRSharer::shareItem("SHRDelicious", item));
    ASSERT_TRUE(sharer);
    authorizeInWebView(*sharer);
    ASSERT_TRUE(settleUntil([] { return shownForm() != nullptr; })) << ::testing::PrintToString(peer.refusals());
    auto form = shownForm();
    // The + in the tags must arrive as a literal plus, not as a space.
    fill(*form, 0, "tags", "a+b c");
    fill(*form, 0, "shared", "1");
    form->validateForm();
    ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.names.back(), kSHRSendDidFinish);
    ASSERT_EQ(peer.bookmarks().size(), 1u);
    auto saved = peer.bookmarks().front();
    // The peer, after its own decoding, sees the query's percent-escape undone, so the address was
    // not escaped a second time on the way.
    EXPECT_EQ(saved["url"], "https://example.com/b?q=\xC3\xA9");
    EXPECT_EQ(saved["tags"], "a+b c");
    // The shared field filled with 1 is sent as yes, and the unfilled note as an empty extended
    // value.
    EXPECT_EQ(saved["shared"], "yes");
    EXPECT_EQ(saved["extended"], "");

    // Later the token has expired: one refresh, and the bookmark goes out again.
    settleUntil([] { return !SHR::currentHelper().currentView(); });
    // Expiring the token makes the next add call fail; with auto-share on the sharer sends without
    // a form, refreshes once and sends again, giving one refresh and a second bookmark.
    peer.expireAccessTokens();
    recorder.names.clear();
    auto again = std::dynamic_pointer_cast<SHRDelicious>(SHRSharer::sharerNamed("SHRDelicious"));
    again->item = SHRItem::URL(*URL::parse("https://example.com/second"));
    again->setShouldAutoShare(true);
    again->share();
    ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.names.back(), kSHRSendDidFinish);
    EXPECT_EQ(peer.refreshes(), 1);
    EXPECT_EQ(peer.bookmarks().size(), 2u);

    // A token that expires again right after its refresh is not refreshed for ever.
    recorder.names.clear();
    // Every add now answers token_expired, even right after a refresh: the sharer refreshes once
    // more, two in total, then fails rather than looping.
    peer.server().route("/v2/posts/add", peers::Answer::statusOnly(401, "oauth_problem=token_expired"));
    auto third = std::dynamic_pointer_cast<SHRDelicious>(SHRSharer::sharerNamed("SHRDelicious"));
    third->item = SHRItem::URL(*URL::parse("https://example.com/third"));
    third->share();
    ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.names.back(), kSHRSendDidFailWithError);
    EXPECT_EQ(peer.refreshes(), 2);
    // No refusals means the refresh requests themselves were signed correctly.
    EXPECT_TRUE(peer.refusals().empty()) << ::testing::PrintToString(peer.refusals());
    // It asks for a new authorisation instead.
    ASSERT_TRUE(settleUntil([] { return shownAuthorizeView() != nullptr; }));
    // Cancelling that authorisation closes the views.
    shownAuthorizeView()->cancel();
    EXPECT_TRUE(settleUntil([] { return !SHR::currentHelper().currentView(); }));
}

TEST_F(OAuthSharerTest, BookmarksWithAWrongConsumerSecretStopAtTheRequestToken)
{
    set("sharing.bookmarks.consumer_secret", "not-the-secret");
    auto sharer = SHRSharer::shareItem("SHRDelicious", SHRItem::URL(*URL::parse("https://example.com/")));
    // The peer refuses the request-token call for its signature, so the flow stops with an alert
    // before any authorise page.
    ASSERT_TRUE(settleUntil([] { return !AlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(alertMessages(), (std::vector<std::string> { "Request Error: There was a problem requesting authorization from Delicious" }));
    EXPECT_FALSE(shownAuthorizeView());
    EXPECT_EQ(peer.refusals(), (std::vector<std::string> { "bad signature /oauth/v2/get_request_token" }));
}

TEST_F(OAuthSharerTest, AnAuthorisationForAnotherTokenIsRefused)
{
    auto sharer
        = std::dynamic_pointer_cast<SHRDelicious>(SHRSharer::shareItem("SHRDelicious", SHRItem::URL(*URL::parse("https://example.com/"))));
    ASSERT_TRUE(runUntil([] { return shownAuthorizeView() != nullptr; }));
    // Instead of the peer's real redirect, the authorise page is made to redirect to the callback
    // with a token other than the request token the sharer holds.
    std::string page = sharer->authorizeURL()->absoluteString() + "?oauth_token=" + *sharer->requestToken()->key;
    world->page(page).redirectTo = std::string(kBookmarksCallback) + "?oauth_token=someone-elses&oauth_verifier=v";
    ASSERT_TRUE(settleUntil([] { return !AlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(alertMessages(), (std::vector<std::string> { "Authorize Error: There was an error while authorizing" }));
    // The mismatch is caught before any access-token exchange, so the peer issues none.
    EXPECT_EQ(peer.accessTokensIssued(), 0);
}

TEST_F(OAuthSharerTest, BookmarksNetworkFailureReportsTheNetworksError)
{
    // A peer-granted token stored by hand lets the bookmarks form open without authorising.
    auto grant = peer.grantAccessToken(kBookmarksKey);
    SHR::setAuthValue_forKey_forSharer(grant.key, "accessKey", "SHRDelicious");
    SHR::setAuthValue_forKey_forSharer(grant.secret, "accessSecret", "SHRDelicious");
    set("sharing.bookmarks.api_host", "localhost:" + std::to_string(closedPort()));
    auto sharer = SHRSharer::shareItem("SHRDelicious", SHRItem::URL(*URL::parse("https://example.com/")));
    ASSERT_TRUE(settleUntil([] { return shownForm() != nullptr; }));
    shownForm()->validateForm();
    ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
    // A connection failure is reported in the network's own error domain and does not set off a
    // token refresh.
    ASSERT_TRUE(sharer->lastError);
    EXPECT_EQ(sharer->lastError->domain(), kURLErrorDomain);
    EXPECT_EQ(peer.refreshes(), 0);
}

TEST_F(OAuthSharerTest, LogoutForgetsTheTokenAndTheServicesWebLogin)
{
    // A token and a session handle are stored, plus a login cookie for the authorise address
    // below, so logging out has all three kinds of state to remove.
    storedTwitterToken();
    SHR::setAuthValue_forKey_forSharer("handle", "sessionHandle", "SHRTwitter");
    auto& jar = net::CookieJar::shared();
    auto authorize = *URL::parse("https://" + peer.host() + "/oauth/authorize");
    // The header set is built in place by a lambda called at once and stored as if the authorise
    // page had answered with it.
    jar.storeResponseCookies(
        [] {
            net::HTTPHeaders headers;
            headers.add("Set-Cookie", "login=1; Path=/");
            return headers;
        }(),
        authorize);
    ASSERT_FALSE(jar.cookiesForURL(authorize).empty());
    // Logging out removes each stored auth value for the sharer and the cookies for the service's
    // authorise address.
    SHR::logoutOfService("SHRTwitter");
    for (const char* key : { "accessKey", "accessSecret", "sessionHandle" })
        EXPECT_FALSE(SHR::getAuthValueForKey_forSharer(key, "SHRTwitter")) << key;
    EXPECT_TRUE(jar.cookiesForURL(authorize).empty());
    // Only the secret half of a token is not enough to be authorised.
    SHR::setAuthValue_forKey_forSharer("key", "accessKey", "SHRTwitter");
    // With just an access key stored, the sharer does not count as authorised.
    EXPECT_FALSE(SHRSharer::sharerNamed("SHRTwitter")->isAuthorized());
}

TEST_F(OAuthSharerTest, AuthorisePageProblemsEndTheAuthorisation)
{
    // Each case shapes the authorise page, optionally acts as the user on the view, and lists the
    // alerts expected.
    struct Case {
        std::function<void(headless::Page&)> page;
        std::function<void(SHROAuthView&)> user;
        std::vector<std::string> alerts;
    };
    std::vector<Case> cases {
        // The service showed a PIN instead of going back to the callback.
        { [](headless::Page& page) {
             page.html = "<p id='oauth_pin'>1234</p>";
             page.answer("document.getElementById('oauth_pin').innerHTML", "1234");
         },
            nullptr,
            { "Authorize Error: Your Twitter sharer is not configured correctly: its application type must be set to Browser and a "
              "callback URL must be defined." } },
        { [](headless::Page& page) { page.failure = net::URLErrorServerCertificateUntrusted; }, nullptr,
            { "Authorize Error: " + net::urlErrorDescription(net::URLErrorServerCertificateUntrusted) } },
        // The user cancels: the page closes without a word.
        { [](headless::Page& page) { page.latency = 30; }, [](SHROAuthView& view) { view.cancel(); }, {} },
    };
    for (auto& [arrange, user, alerts] : cases) {
        SCOPED_TRACE(alerts.empty() ? "cancel" : alerts.front());
        auto sharer = std::dynamic_pointer_cast<SHRTwitter>(SHRSharer::shareItem("SHRTwitter", SHRItem::text("x")));
        ASSERT_TRUE(runUntil([] { return shownAuthorizeView() != nullptr; }));
        // The arrangement is applied to the exact authorise page the view loads, so it takes
        // effect on the pending load.
        arrange(world->page(sharer->authorizeURL()->absoluteString() + "?oauth_token=" + *sharer->requestToken()->key));
        if (user)
            user(*shownAuthorizeView());
        // When no alert is expected the predicate is always false, so the wait just lets 0.3 pass
        // to show that none appears; otherwise it waits up to 15 for the alert.
        settleUntil([&] { return !alerts.empty() && !AlertView::visibleAlerts().empty(); }, alerts.empty() ? 0.3 : 15);
        EXPECT_EQ(alertMessages(), alerts);
        // Every case must close the views and leave no access token issued.
        EXPECT_TRUE(settleUntil([] { return !SHR::currentHelper().currentView(); }));
        EXPECT_EQ(peer.accessTokensIssued(), 0);
        // Alerts are dismissed so they are not counted in the next case.
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }
}

TEST(SHRTwitter, LargePhotosAreEncodedAgainUntilSmallEnough)
{
    // Noise does not compress: at 0.9 it is far over the limit.
    const int side = 1100;
    // 1100 by 1100 pixels at four bytes each is 4,840,000 bytes of pixel data.
    std::vector<std::uint8_t> argb(static_cast<std::size_t>(side) * side * 4);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < argb.size(); ++i) {
        // A linear congruential step from a fixed seed, so the noise and the resulting JPEG sizes
        // are the same on every run; each noise byte takes the top 8 bits of the state.
        state = state * 1664525u + 1013904223u;
        // Every fourth byte is fixed at 0xFF and the rest are noise.
        argb[i] = i % 4 == 3 ? 0xFF : static_cast<std::uint8_t>(state >> 24);
    }
    auto image = Image::withBitmap(BitmapImage::fromARGB32(side, side, PixelFormat {}, std::move(argb)));
    // The test only makes sense if quality 0.9 is already too large, so that jpegForUpload has to
    // step down.
    ASSERT_GT(image->jpegData(0.9).value().size(), SHRTwitter::kImageSizeLimit);
    auto upload = SHRTwitter::jpegForUpload(*image);
    EXPECT_LE(upload.size(), SHRTwitter::kImageSizeLimit);
    // The first quality step that fits, not a lower one.
    bool fitsEarlier = false;
    // Qualities are tried from 0.9 down in steps of 0.1 until the one equal to the upload is
    // found; if any quality before it already fitted the limit, jpegForUpload went lower than
    // needed. This relies on jpegData giving the same bytes for the same quality.
    for (int tenths = 9; tenths >= 1; --tenths) {
        auto jpeg = image->jpegData(tenths / 10.0).value();
        if (jpeg == upload)
            break;
        fitsEarlier = fitsEarlier || jpeg.size() <= SHRTwitter::kImageSizeLimit;
    }
    EXPECT_FALSE(fitsEarlier);
}

TEST(SHROAuthView, CallbackIsMatchedBySchemeHostPortAndPath)
{
    // Scheme, host, port and path must match exactly, and a query is allowed; a different scheme
    // or an explicit port, a longer path, the callback inside another site's query, or a host that
    // only begins with the callback's host all fail.
    auto callback = *URL::parse("https://app.test/cb");
    struct Case {
        const char* url;
        bool matches;
    };
    for (auto& [url, matches] : std::vector<Case> {
             { "https://app.test/cb?oauth_token=t&oauth_verifier=v", true },
             { "https://app.test/cb", true },
             { "http://app.test/cb?oauth_token=t", false },
             { "https://app.test:8443/cb", false },
             { "https://app.test/cb/more", false },
             { "https://evil.test/login?next=https://app.test/cb", false },
             { "https://app.test.evil.test/cb", false },
         })
        EXPECT_EQ(SHROAuthView::isCallback(*URL::parse(url), callback), matches) << url;

    // Each value is percent-decoded and a name with an empty value is kept, while a pair with a
    // second = and a name with no = at all are dropped.
    auto parameters = SHROAuthView::queryParameters("oauth_token=a%2Fb&oauth_verifier=v%2B1%20x&bad=1=2&flag&empty=");
    EXPECT_EQ(
        parameters, (std::map<std::string, std::string> { { "oauth_token", "a/b" }, { "oauth_verifier", "v+1 x" }, { "empty", "" } }));
}
