/*
 * Tests sharing to a note service against a local peer. The tests cover logging in and storing the
 * login, building note content from an item, attaching pictures and files as resources named by
 * their digest, and the alerts and relogin offers that follow failures. They also cover filling a
 * prepared note's pictures from their source URLs under a size limit. The `NoteServiceTest`
 * fixture serves its own peer over plain HTTP and points the sharing settings at it; a test that
 * needs TLS serves a peer of its own. `shareThroughForm` drives a share to its end through the
 * form, waiting with `settleUntil`, while `recorder` collects the send notifications.
 */
#include "ServiceSharingTestSupport.h"

#include "peers/NoteServicePeer.h"
#include "peers/OriginServer.h"
#include "peers/PeerForms.h"
#include "platform/graphics/Image.h"
#include "platform/net/URLConnection.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRNoteService.h"
#include "sharing/SHRNoteServiceItem.h"
#include "support/PeakMemory.h"

#include "noteservice/NoteService_types.h"

using namespace platform;
using peers::NoteServicePeer;
using platform::net::URL;
using sharingtest::ServiceSharingTest;

namespace {

// Every share makes several connections of its own; the peer speaks plain HTTP where
// the test is not about the transport, and TLS where it is.
class NoteServiceTest : public ServiceSharingTest {
protected:
    void SetUp() override
    {
        ServiceSharingTest::SetUp();
        serve(peer, "http");
        set("sharing.notes.consumer_key", "notes-key");
        set("sharing.notes.consumer_secret", "notes-secret");
        set("sharing.notes.dtd_host", "xml.test");
    }

    // Static so that a test can serve its own peer. The test expecting the default notebook checks
    // that notes land in "nb-2", the notebook added with the flag set. The host and scheme
    // settings then point at this peer.
    static void serve(NoteServicePeer& service, const std::string& scheme)
    {
        service.addUser("alice", "pw+&=", "s1");
        service.addNotebook("nb-1", "Other", false);
        service.addNotebook("nb-2", "Main", true);
        set("sharing.notes.host", service.host());
        set("sharing.notes.scheme", scheme);
    }

    // A stored login lets a share skip the login form and go straight to the share form.
    void storeLogin(const std::string& password = "pw+&=")
    {
        SHR::setAuthValue_forKey_forSharer("alice", "username", "SHRNoteService");
        SHR::setAuthValue_forKey_forSharer(password, "password", "SHRNoteService");
    }

    // Sends the item through the share form; answers when the share has ended.
    bool shareThroughForm(std::shared_ptr<SHRItem> item)
    {
        SHRSharer::shareItem("SHRNoteService", std::move(item));
        // Waits until some form other than the login form is shown. If none appears, the share has
        // not got as far as sending.
        if (!settleUntil([] { return shownForm() != nullptr && shownForm()->title() != "Login"; }))
            return false;
        shownForm()->validateForm();
        return settleUntil([&] { return recorder.ended(); });
    }

    NoteServicePeer peer { "notes-key", "notes-secret", NoteServicePeer::Transport::Plain };
};

}

TEST_F(NoteServiceTest, LogsInOnItsThreadThenSavesTheNoteInTheDefaultNotebook)
{
    // This peer shadows the fixture's plain-HTTP one and is served over https.
    NoteServicePeer peer { "notes-key", "notes-secret" };
    serve(peer, "https");
    auto item = SHRItem::URL_title(*URL::parse("https://example.com/?a=1&b=%222%22"), std::string("Tom & Jerry"));
    // The line feed and the angle brackets test how the text is escaped and broken into lines in
    // the content.
    item->itemText = "line one\nline <two>";
    // Two spaces between the tags must still give exactly two tags, with no empty one.
    item->tags = "red  blue";
    auto sharer = SHRSharer::shareItem("SHRNoteService", item);
    ASSERT_TRUE(settleUntil([] { return shownLoginForm() != nullptr; }));
    auto login = shownLoginForm();
    fill(*login, 0, "username", "alice");
    fill(*login, 0, "password", "pw+&=");
    login->validateForm();
    ASSERT_TRUE(settleUntil([] { return shownForm() && shownForm()->title() != "Login"; }));
    // The password is stored only once the login succeeds, and it reads back exactly as entered.
    EXPECT_EQ(SHR::getAuthValueForKey_forSharer("password", "SHRNoteService"), "pw+&=");
    shownForm()->validateForm();
    ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.names, (std::vector<std::string> { kSHRSendDidStartNotification, kSHRSendDidFinish }))
        << ::testing::PrintToString(alertMessages());

    EXPECT_EQ(peer.versionChecks(), (std::vector<std::string> { "Tellora Notes 1.16", "Tellora Notes 1.16" }));
    ASSERT_EQ(peer.notes().size(), 1u);
    auto note = peer.notes().front();
    EXPECT_EQ(note.title, "Tom & Jerry");
    EXPECT_EQ(note.notebookGuid, "nb-2");
    EXPECT_EQ(note.tagNames, (std::vector<std::string> { "red", "blue" }));
    EXPECT_EQ(note.attributes.sourceURL, "https://example.com/?a=1&b=%222%22");
    EXPECT_GT(note.created, 1000000000000);
    EXPECT_NE(note.content.find("<!DOCTYPE en-note SYSTEM \"http://xml.test/pub/enml2.dtd\">"), std::string::npos);
    // In the content, the ampersands in the link and the title become `&amp;`, while the percent
    // escapes stay as they are.
    EXPECT_NE(note.content.find("<h1><a href=\"https://example.com/?a=1&amp;b=%222%22\">Tom &amp; Jerry</a></h1>"), std::string::npos)
        << note.content;
    // A line feed becomes a break, and the angle brackets are escaped.
    EXPECT_NE(note.content.find("<p>line one<br/>line &lt;two&gt;</p>"), std::string::npos) << note.content;
}

TEST_F(NoteServiceTest, ImagesAndFilesBecomeResourcesNamedByTheirDigest)
{
    storeLogin();
    auto image = SHRItem::image(sharingtest::picture(24, 16));
    ASSERT_TRUE(shareThroughForm(image));
    EXPECT_EQ(recorder.names.back(), kSHRSendDidFinish) << ::testing::PrintToString(alertMessages());
    // The next share waits until the helper's view has gone.
    settleUntil([] { return !SHR::currentHelper().currentView(); });
    recorder.names.clear();
    auto file = SHRItem::file_filename_mimeType_title(Data { 'p', 'd', 'f' }, "a.pdf", "application/pdf", std::string("Doc"));
    ASSERT_TRUE(shareThroughForm(file));
    EXPECT_EQ(recorder.names.back(), kSHRSendDidFinish) << ::testing::PrintToString(alertMessages());

    ASSERT_EQ(peer.notes().size(), 2u);
    auto picture = peer.notes()[0];
    EXPECT_EQ(picture.title, "Untitled");
    ASSERT_EQ(picture.resources.size(), 1u);
    auto& resource = picture.resources.front();
    EXPECT_EQ(resource.mime, "image/jpeg");
    // The resource names its data by the raw MD5 of its bytes, while the media tag in the content
    // uses the hex form of the same digest.
    EXPECT_EQ(resource.data.bodyHash, peers::md5Bytes(resource.data.body));
    EXPECT_NE(picture.content.find(
                  "<en-media type=\"image/jpeg\" height=\"16\" width=\"24\" hash=\"" + peers::md5Hex(resource.data.body) + "\"/>"),
        std::string::npos)
        << picture.content;
    auto document = peer.notes()[1];
    ASSERT_EQ(document.resources.size(), 1u);
    EXPECT_EQ(document.resources.front().data.body, "pdf");
    // A file has no pixel size, so its media tag carries only the type and the hash.
    EXPECT_NE(document.content.find("<en-media type=\"application/pdf\" hash=\"" + peers::md5Hex("pdf") + "\"/>"), std::string::npos);
}

TEST_F(NoteServiceTest, WrongPasswordAndUnreachableServiceAreToldApart)
{
    struct Case {
        bool reachable;
        std::string alertStart;
    };
    // The cases run in order, and the closed-port host set in the second one stays set afterwards.
    for (auto& [reachable, alertStart] :
        std::vector<Case> { { true, "Login Error: Your username and password did not match" }, { false, "Login Error: " } }) {
        if (!reachable)
            set("sharing.notes.host", "localhost:" + std::to_string(closedPort()));
        SHRSharer::shareItem("SHRNoteService", SHRItem::text("x"));
        ASSERT_TRUE(settleUntil([] { return shownLoginForm() != nullptr; }));
        auto login = shownLoginForm();
        fill(*login, 0, "username", "alice");
        fill(*login, 0, "password", "wrong");
        login->validateForm();
        ASSERT_TRUE(settleUntil([] { return !AlertView::visibleAlerts().empty(); }));
        auto messages = alertMessages();
        ASSERT_EQ(messages.size(), 1u);
        // An alert starting with just "Login Error: " is expected from the unreachable service,
        // without the text about a password that did not match.
        EXPECT_EQ(messages.front().rfind(alertStart, 0), 0u) << messages.front();
        if (!reachable) {
            EXPECT_EQ(messages.front().find("did not match"), std::string::npos) << messages.front();
        }
        // A failed login stores no password, and the login form stays up for another try.
        EXPECT_FALSE(SHR::getAuthValueForKey_forSharer("password", "SHRNoteService"));
        EXPECT_TRUE(shownLoginForm());
        // The alerts are dismissed and the helper's view is hidden, so the next case starts with
        // nothing shown.
        for (auto& alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        SHR::currentHelper().hideCurrentViewControllerAnimated(false);
        settleUntil([] { return !SHR::currentHelper().currentView(); });
    }
}

TEST_F(NoteServiceTest, ServiceErrorsWhileSendingEndInTheFailureReport)
{
    struct Case {
        std::function<void(NoteServicePeer&)> arrange;
        std::string alert;
        bool relogin;
    };
    std::vector<Case> cases {
        { [](NoteServicePeer& p) { p.failNextNoteWithUserError(9, "authenticationToken"); },
            "Error: Could not authenticate you. Please relogin.", true },
        { [](NoteServicePeer& p) { p.failNextNoteWithUserError(7, "Accounting.uploadLimit"); },
            "Error: Note Service Error on Accounting.uploadLimit: Quota Reached", false },
        { [](NoteServicePeer& p) { p.failNextNoteWithSystemError(1, "down"); }, "Error: There was a problem sharing with note service",
            false },
        { [](NoteServicePeer& p) { p.setAcceptsVersion(false); }, "Error: There was a problem sharing with note service", false },
        { [](NoteServicePeer& p) { p.server().route("/edam/note/s1", peers::Answer::text("not thrift", "application/x-thrift")); },
            "Error: There was a problem sharing with note service", false },
    };
    // Each case stores the login, makes the peer fail in its own way, and shares a short text.
    for (auto& [arrange, alert, relogin] : cases) {
        SCOPED_TRACE(alert);
        storeLogin();
        arrange(peer);
        recorder.names.clear();
        ASSERT_TRUE(shareThroughForm(SHRItem::text("hello")));
        EXPECT_EQ(recorder.names.back(), kSHRSendDidFailWithError);
        EXPECT_EQ(alertMessages(), (std::vector<std::string> { alert }));
        for (auto& shown : AlertView::visibleAlerts())
            shown->dismissWithClickedButtonIndex(0, false);
        // `settleUntil` reports whether the condition was met in time. A relogin case gets 15
        // seconds for the login form to come back, while the others get 0.3 seconds to show that
        // it does not.
        EXPECT_EQ(settleUntil([] { return shownLoginForm() != nullptr; }, relogin ? 15 : 0.3), relogin);
        SHR::currentHelper().hideCurrentViewControllerAnimated(false);
        settleUntil([] { return !SHR::currentHelper().currentView(); });
        // This undoes what the case arranged, so the next case meets a working peer.
        peer.setAcceptsVersion(true);
        peer.server().routeSequence("/edam/note/s1", {});
    }
    // None of the failed sends may have left a note on the peer.
    EXPECT_TRUE(peer.notes().empty());
}

TEST_F(NoteServiceTest, UnreachableServiceWhileSendingIsANetworkFailure)
{
    storeLogin();
    set("sharing.notes.host", "localhost:" + std::to_string(closedPort()));
    auto sharer = SHRSharer::shareItem("SHRNoteService", SHRItem::text("hello"));
    ASSERT_TRUE(settleUntil([] { return shownForm() != nullptr; }));
    shownForm()->validateForm();
    ASSERT_TRUE(settleUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.names.back(), kSHRSendDidFailWithError);
    ASSERT_TRUE(sharer->lastError);
    // A network failure must report its own description, not the generic service error and not the
    // quota message.
    EXPECT_NE(sharer->lastError->localizedDescription(), "There was a problem sharing with note service");
    EXPECT_EQ(sharer->lastError->localizedDescription().find("Quota"), std::string::npos);
    settleUntil([] { return !SHR::currentHelper().currentView(); });
    // A network failure does not send the user back to the login form.
    EXPECT_FALSE(shownLoginForm());
}

TEST_F(NoteServiceTest, APreparedNoteKeepsItsPartsAndGetsItsPicturesFromTheirSource)
{
    storeLogin();
    auto jpeg = sharingtest::picture(12, 8)->jpegData(0.8);
    ASSERT_TRUE(jpeg.ok());
    const std::string jpegBytes(jpeg.value().begin(), jpeg.value().end());
    peers::OriginServer pictures;
    pictures.route("/cat.jpg", peers::Answer::text(jpegBytes, "image/jpeg"));
    // Served as plain text, this answer is not a picture.
    pictures.route("/notapicture.jpg", peers::Answer::text("just text"));
    const std::string good = pictures.url("/cat.jpg");
    const std::string bad = pictures.url("/notapicture.jpg");

    auto sourced = [](const std::string& source) {
        noteservice::Resource resource;
        resource.__set_mime("image/jpeg");
        noteservice::ResourceAttributes attributes;
        attributes.__set_sourceURL(source);
        resource.__set_attributes(attributes);
        return resource;
    };
    auto prepared = SHRNoteServiceItem::create();
    prepared->shareType = SHRShareTypeURL;
    prepared->url = *URL::parse("https://example.com/page");
    // The empty item title and the item's tags are set to show that the prepared note's own title,
    // tags and notebook win.
    prepared->title = "";
    prepared->tags = "ignored tags";
    prepared->note = std::make_shared<noteservice::Note>();
    prepared->note->__set_title("Prepared");
    prepared->note->__set_notebookGuid("nb-1");
    prepared->note->__set_tagNames({ "kept" });
    prepared->note->__set_content("<en-note><img src=\"" + good + "\" /></en-note>");
    prepared->note->__set_resources({ sourced(good) });

    ASSERT_TRUE(shareThroughForm(prepared));
    EXPECT_EQ(recorder.names.back(), kSHRSendDidFinish) << ::testing::PrintToString(alertMessages());
    ASSERT_EQ(peer.notes().size(), 1u);
    auto note = peer.notes().front();
    EXPECT_EQ(note.title, "Prepared") << "an empty item title leaves the note's";
    EXPECT_EQ(note.notebookGuid, "nb-1") << "not moved to the default notebook";
    EXPECT_EQ(note.tagNames, (std::vector<std::string> { "kept" }));
    EXPECT_EQ(note.attributes.sourceURL, "https://example.com/page");
    ASSERT_EQ(note.resources.size(), 1u);
    EXPECT_EQ(note.resources[0].data.body, jpegBytes);
    // The image tag with the source address is replaced by a media tag carrying the fetched
    // picture's size and digest.
    EXPECT_EQ(note.content,
        "<en-note><en-media type=\"image/jpeg\" height=\"8\" width=\"12\" hash=\"" + peers::md5Hex(jpegBytes) + "\"/></en-note>");

    // What is no picture, or cannot be fetched, stays as it was.
    noteservice::Note unfilled;
    const std::string content = "<en-note><img src=\"" + bad + "\" /></en-note>";
    unfilled.__set_content(content);
    // One source is not a picture and one has no route. Neither may fill a body or change the
    // content.
    unfilled.__set_resources({ sourced(bad), sourced(pictures.url("/missing.jpg")) });
    SHRNoteService::downloadSourceResources(unfilled);
    EXPECT_FALSE(unfilled.resources[0].data.__isset.body);
    EXPECT_FALSE(unfilled.resources[1].data.__isset.body);
    EXPECT_EQ(unfilled.content, content);
}

TEST(NoteServicePictures, AnEndlessPictureBodyIsCutAtItsLimitAndKeepsNothing)
{
    // 256 MB of zeros from a quarter of a megabyte: the fetch stops at its limit instead of
    // taking it all in.
    peers::OriginServer pictures;
    // The compressed answer unpacks to 256ull << 20 bytes, that is 268,435,456 bytes or 256 MiB.
    pictures.route("/bomb.jpg", peers::Answer::gzipBomb(256ull << 20).header("Content-Type", "image/jpeg"));
    pictures.route("/small.jpg", peers::Answer::text("small", "image/jpeg"));
    // A small answer first: what every load opens once (the network library) is not the bomb's.
    ASSERT_FALSE(net::URLConnection::sendSynchronousRequest(net::URLRequest(*URL::parse(pictures.url("/small.jpg")))).error);
    noteservice::Note note;
    noteservice::Resource resource;
    resource.__set_mime("image/jpeg");
    noteservice::ResourceAttributes attributes;
    attributes.__set_sourceURL(pictures.url("/bomb.jpg"));
    resource.__set_attributes(attributes);
    note.__set_resources({ resource });

    ASSERT_TRUE(testsupport::resetPeakMemory());
    // The growth is measured from the resident size before the fetch to the peak after it.
    const auto start = testsupport::residentBytes("VmRSS");
    SHRNoteService::downloadSourceResources(note);
    const auto peak = testsupport::residentBytes();

    EXPECT_FALSE(note.resources[0].data.__isset.body);
    ASSERT_TRUE(start && peak);
    // The fetch may add less than the bound for 16 << 20 bytes (16 MiB). Shifting the growth right
    // by 20 reports it in MiB.
    EXPECT_LT(testsupport::growthOver(*start, *peak), testsupport::boundedPeak(16 << 20))
        << "grew by " << (testsupport::growthOver(*start, *peak) >> 20) << " MiB";
}
