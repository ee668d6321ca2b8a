/*
 * Checks the offline queue end to end: with the connection down, a link share and a photo share
 * (after its caption form is sent) are queued instead of sent, and the photo's body is stored as a
 * file named by its queue entry's uid. Reconnecting and flushing replays both to local
 * form-service peers, removes the queue and the body file, and raises no alert. A second flush
 * then sends nothing more.
 */
#include "ServiceSharingTestSupport.h"

#include "peers/FormServicePeer.h"
#include "platform/foundation/FileManager.h"
#include "sharing/SHRItem.h"

using namespace platform;
using peers::FormServicePeer;
using platform::net::URL;
using sharingtest::ServiceSharingTest;

TEST_F(ServiceSharingTest, SharesQueuedOfflineAreSentOnceOnlineAgain)
{
    FormServicePeer readingList(FormServicePeer::Service::ReadingList);
    FormServicePeer blog(FormServicePeer::Service::Blog);
    readingList.addAccount("alice", "pw");
    blog.addAccount("alice@example.com", "pw");
    set("sharing.reading_list.host", readingList.host());
    set("sharing.blog.host", blog.host());
    // Credentials are stored ahead so neither sharer asks for a login; the account key differs per
    // sharer, username for one and email for the other.
    SHR::setAuthValue_forKey_forSharer("alice", "username", "SHRInstapaper");
    SHR::setAuthValue_forKey_forSharer("pw", "password", "SHRInstapaper");
    SHR::setAuthValue_forKey_forSharer("alice@example.com", "email", "SHRTumblr");
    SHR::setAuthValue_forKey_forSharer("pw", "password", "SHRTumblr");

    // Offline: the link goes straight to the queue, the photo after its form.
    setConnected(false);
    SHRSharer::shareItem("SHRInstapaper", SHRItem::URL_title(*URL::parse("https://example.com/later"), std::string("Later")));
    SHRSharer::shareItem("SHRTumblr", SHRItem::image_title(sharingtest::picture(10, 10), std::string("Photo")));
    // Only the photo share shows a form here; the link share is queued without one.
    ASSERT_TRUE(settleUntil([] { return shownForm() != nullptr; }));
    fill(*shownForm(), 0, "caption", "a caption");
    shownForm()->validateForm();
    settleUntil([] { return !SHR::currentHelper().currentView(); });
    auto queued = SHR::getOfflineQueueList();
    ASSERT_TRUE(queued);
    ASSERT_EQ(queued->size(), 2u);
    // Nothing was announced while offline, so the recorder holds no notification names yet.
    EXPECT_TRUE(recorder.names.empty());
    // Entries are expected in share order, so index 1 is the photo, and its body file sits under
    // the queue path named by its uid.
    std::string photoBody = SHR::offlineQueuePath() + "/" + queued->at(1).asDictionary().at("uid").asString();
    EXPECT_TRUE(FileManager::fileExists(photoBody));

    setConnected(true);
    SHR::flushOfflineQueue();
    // The body file still existing right after the flush shows the photo is read later, not inside
    // flushOfflineQueue.
    EXPECT_TRUE(FileManager::fileExists(photoBody)) << "the photo is read on a worker, not during the flush";
    ASSERT_TRUE(settleUntil([&] { return readingList.saved().size() == 1 && blog.saved().size() == 1; }));
    EXPECT_EQ(readingList.saved().front().at("url"), "https://example.com/later");
    EXPECT_EQ(blog.saved().front().at("caption"), "a caption");
    EXPECT_EQ(blog.saved().front().at("data").substr(0, 2), "\xFF\xD8");
    EXPECT_FALSE(SHR::getOfflineQueueList());
    EXPECT_FALSE(FileManager::fileExists(photoBody));
    // Replays are quiet: no alert and no activity display.
    ASSERT_TRUE(settleUntil([&] { return recorder.names.size() == 4; }));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());

    // A second flush finds nothing left to send.
    SHR::flushOfflineQueue();
    // A predicate that never holds just lets 0.2 seconds of work run, giving any stray resend time
    // to reach the peer.
    settleUntil([] { return false; }, 0.2);
    EXPECT_EQ(readingList.saved().size(), 1u);
}
