/*
 * Drives the sharing flow end to end against a TestSharer that needs a login and whose send starts
 * and finishes at once, or refuses when its item fails validation. A Recorder collects the names
 * of the send notifications in the order they are posted, so each test can check which ones fired
 * and in what sequence. Screens appear only once the fixture's virtual time is advanced, so steps
 * that wait for a form first advance `time`. The tests cover the login form leading to the share
 * form, auto share, offline queueing and replay, a keychain that cannot store a login, screen
 * ordering, form field reuse, indicator timings, mail bodies, copying and class-level shares.
 */
#include "SharingTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "sharing/SHRFormController.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRLocalSharers.h"

using namespace platform;
using platform::net::URL;
using sharingtest::SharingTest;

namespace {

// A service that needs a login; its send starts and finishes at once, or refuses.
class TestSharer : public SHRSharer {
public:
    // The id "TestSharer" is the key that stored logins and registerSharerClass use, so both must
    // spell it the same way for a login or a queued replay to find this sharer.
    std::string sharerId() const override { return "TestSharer"; }
    std::string sharerTitle() const override { return "Test"; }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    // Lets a test switch the offline path between queueing the share and refusing it.
    bool canShareOffline() const override { return offlineCapable; }
    // Counts every call, including refused ones, so a test can tell that a send was attempted even
    // when validateItem stops it before any notification is posted.
    bool send() override
    {
        ++sends;
        if (!validateItem())
            return false;
        // Start is posted before finish, which is the order the Recorder's lists expect.
        sendDidStart();
        sendDidFinish();
        return true;
    }
    bool offlineCapable { true };
    int sends { 0 };
};

// Subscribes at construction to the four send notifications and appends each name as it is posted,
// so its list is ordered by posting time.
struct Recorder {
    Recorder()
    {
        // Only these four names are recorded; any other notification leaves `names` unchanged.
        for (const char* name : { kSHRSendDidStartNotification, kSHRSendDidFinish, kSHRSendDidFailWithError, kSHRSendDidCancel })
            tokens.push_back(
                NotificationCenter::defaultCenter().addObserver(name, [this, name](const Notification&) { names.push_back(name); }));
    }
    std::vector<ObserverToken> tokens;
    std::vector<std::string> names;
};

// Offline, a quiet sharer answers no and shows nothing; otherwise it answers yes with
// one alert.
void expectRefusedOffline(TestSharer& sharer, const std::string& message)
{
    // Called with the sharer already set up so that it cannot queue. A quiet attempt must return
    // false and raise no alert.
    sharer.quiet = true;
    EXPECT_FALSE(sharer.tryToSend());
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    sharer.quiet = false;
    // When not quiet, the refusal is reported through one alert and tryToSend returns true.
    EXPECT_TRUE(sharer.tryToSend());
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlerts().front()->message(), message);
    // Dismissing the alert leaves none on screen, so the next check or test starts from an empty
    // alert list.
    AlertView::visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
}

// Builds the sharer through the SHRSharer factory and attaches the item afterwards, so the item is
// in place before any share call.
std::shared_ptr<TestSharer> sharerFor(std::shared_ptr<SHRItem> item)
{
    auto sharer = SHRSharer::make<TestSharer>();
    sharer->item = std::move(item);
    return sharer;
}

}

TEST_F(SharingTest, LoginFormThenShareFormThenNotificationsInOrder)
{
    Recorder recorder;
    auto sharer = sharerFor(SHRItem::URL_title(*URL::parse("http://example.com/"), "Page"));
    // No login is stored yet, so the share is parked as a pending action rather than sent.
    sharer->share();
    EXPECT_EQ(sharer->pendingAction, SHRPendingAction::Share);
    // Half a second lets the login form finish appearing.
    time.advance(0.5);

    // The login form comes first, wrapped in a navigation screen.
    auto login = std::dynamic_pointer_cast<SHRNavigationController>(SHR::currentHelper().currentView());
    ASSERT_TRUE(login);
    auto form = std::dynamic_pointer_cast<SHRFormController>(login->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "Login");
    // Only row 1 of the login section is filled; the username row stays empty.
    form->tableView_cellForRowAtIndexPath(0, 1)->getTextField()->setText("pw");
    form->validateForm(); // the base sharer accepts without checking: nothing is saved yet
    // Validating alone stores nothing, so the sharer is still unauthorized until saveForm runs.
    EXPECT_FALSE(sharer->isAuthorized());
    form->saveForm();

    // One stored field of two is enough; the share form follows once the login has gone.
    EXPECT_TRUE(sharer->isAuthorized());
    // Logging in posts no send notifications, because nothing has been sent yet.
    EXPECT_TRUE(recorder.names.empty());
    // After another second the login screen has gone and the sharer's own share form is current.
    time.advance(1.0);
    auto current = SHR::currentHelper().currentView();
    ASSERT_EQ(current, sharer);
    auto shareForm = std::dynamic_pointer_cast<SHRFormController>(sharer->topViewController());
    ASSERT_TRUE(shareForm);
    // The button title is built from sharerTitle "Test".
    EXPECT_EQ(shareForm->rightButtonTitle(), "Send to Test");
    EXPECT_EQ(shareForm->tableView_titleForFooterInSection(0), "http://example.com/");
    // Section 0 row 0 edits the title, and section 1 row 0 is the auto-share switch, as
    // shouldAutoShare confirms below.
    shareForm->tableView_cellForRowAtIndexPath(0, 0)->getTextField()->setText("New title");
    shareForm->tableView_cellForRowAtIndexPath(1, 0)->toggle()->setOn(true);
    // Submitting the share form sends at once: the edited title is written back into the item and
    // the start and finish notifications follow.
    shareForm->validateForm();

    EXPECT_EQ(recorder.names, (std::vector<std::string> { kSHRSendDidStartNotification, kSHRSendDidFinish }));
    EXPECT_EQ(sharer->item->title, "New title");
    EXPECT_TRUE(sharer->shouldAutoShare());
    EXPECT_TRUE(SHRActivityIndicator::currentIndicator().isShown());
    EXPECT_EQ(SHRActivityIndicator::currentIndicator().message(), "Saved!");

    // With auto share on, the next share sends straight away.
    time.advance(2.0);
    // A second sharer of the same class, with auto share now on, skips the form and sends during
    // share(). That adds two more names, four in total.
    auto again = sharerFor(SHRItem::URL_title(*URL::parse("http://example.com/2"), std::nullopt));
    again->share();
    EXPECT_EQ(again->sends, 1);
    EXPECT_EQ(recorder.names.size(), 4u);
}

TEST_F(SharingTest, AutoShareFallsBackToTheFormWhenSendRefuses)
{
    // Storing a username makes the sharer authorized, so share() goes straight to the send attempt
    // instead of the login form.
    SHR::setAuthValue_forKey_forSharer("me", "username", "TestSharer");
    auto sharer = sharerFor(SHRItem::create());
    sharer->item->shareType = SHRShareTypeURL; // no address: send refuses
    sharer->setShouldAutoShare(true);
    // Auto share tries to send first. The refused send counts once, and after half a second the
    // share form is current so the user can fix the item.
    sharer->share();
    EXPECT_EQ(sharer->sends, 1);
    time.advance(0.5);
    EXPECT_EQ(SHR::currentHelper().currentView(), sharer);
}

TEST_F(SharingTest, OfflineSharesAreQueuedOrRefused)
{
    Recorder recorder;
    SHR::setAuthValue_forKey_forSharer("me", "username", "TestSharer");
    // With the default route down, an offline-capable sharer queues the share. tryToSend returns
    // true, but send is never called and nothing is posted.
    setConnected(false);
    auto sharer = sharerFor(SHRItem::text("queued"));
    EXPECT_TRUE(sharer->tryToSend());
    EXPECT_EQ(sharer->sends, 0);
    EXPECT_TRUE(recorder.names.empty());
    ASSERT_TRUE(SHR::getOfflineQueueList());
    EXPECT_EQ(SHR::getOfflineQueueList()->size(), 1u);

    // A sharer that cannot work offline is refused with the "must be online" message.
    sharer->offlineCapable = false;
    expectRefusedOffline(*sharer, "You must be online in order to share with Test");

    // A share that cannot be kept for later is told, not dropped in silence.
    sharer->offlineCapable = true;
    // The queue file from the first step is removed, and a file is put where the queue folder
    // belongs, so the next queueing attempt fails and is reported instead of being dropped.
    ASSERT_TRUE(FileManager::removeItem(SHR::offlineQueuePath()).ok());
    blockOfflineQueue();
    expectRefusedOffline(*sharer, "You are offline, and the share with Test could not be kept to send later.");
    EXPECT_EQ(sharer->sends, 0);
}

TEST_F(SharingTest, ALoginThatCannotBeStoredIsToldAndAskedNoFurther)
{
    installUnwritableKeychain();
    auto sharer = sharerFor(SHRItem::URL_title(*URL::parse("http://example.com/"), "Page"));
    sharer->share();
    time.advance(0.5);
    auto login = std::dynamic_pointer_cast<SHRNavigationController>(SHR::currentHelper().currentView());
    ASSERT_TRUE(login);
    auto form = std::dynamic_pointer_cast<SHRFormController>(login->topViewController());
    ASSERT_TRUE(form);
    form->tableView_cellForRowAtIndexPath(0, 0)->getTextField()->setText("me");
    form->saveForm();
    time.advance(1.0);
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlerts().front()->message(), "Your login for Test could not be saved.");
    EXPECT_NE(SHR::currentHelper().currentView(), sharer) << "no share form follows";
    EXPECT_EQ(sharer->sends, 0);
}

TEST_F(SharingTest, QueuedSharesAreReplayedAndEntriesWithoutALoginLeaveNothing)
{
    // Registering the class lets the replay rebuild a sharer from its stored id "TestSharer".
    SHRSharer::registerSharerClass("TestSharer", [] { return SHRSharer::make<TestSharer>(); });
    Recorder recorder;
    SHR::setAuthValue_forKey_forSharer("me", "username", "TestSharer");
    setConnected(false);
    EXPECT_TRUE(sharerFor(SHRItem::text("queued"))->tryToSend());

    // Back online: the replay sends quietly and the queue is emptied.
    setConnected(true);
    // Flushing while online sends the queued text through a new sharer, posts start then finish,
    // and removes the queue list.
    SHR::flushOfflineQueue();
    EXPECT_EQ(recorder.names, (std::vector<std::string> { kSHRSendDidStartNotification, kSHRSendDidFinish }));
    EXPECT_FALSE(SHR::getOfflineQueueList());

    // A file share whose sharer lost its login by then is dropped with its body file.
    setConnected(false);
    // A file item queues two entries, the list and a separate body file, as the directory count
    // shows.
    auto file = SHRItem::file_filename_mimeType_title(Data { 1, 2, 3 }, "f.bin", "application/octet-stream", std::nullopt);
    auto withFile = sharerFor(file);
    withFile->offlineCapable = true;
    EXPECT_TRUE(withFile->tryToSend());
    auto queued = FileManager::contentsOfDirectory(SHR::offlineQueuePath());
    ASSERT_TRUE(queued.ok());
    EXPECT_EQ(queued.value().size(), 2u) << "the list and the body";
    // Logging out before the flush makes the replay drop the entry together with its body. It
    // posts nothing (the count stays at the earlier two), empties the folder and shows no alert.
    withFile->logout();
    setConnected(true);
    SHR::flushOfflineQueue();
    EXPECT_EQ(recorder.names.size(), 2u);
    auto left = FileManager::contentsOfDirectory(SHR::offlineQueuePath());
    ASSERT_TRUE(left.ok());
    EXPECT_TRUE(left.value().empty());
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(SharingTest, FailureShowsTheErrorAndAsksForLoginAgain)
{
    Recorder recorder;
    auto sharer = sharerFor(SHRItem::text("x"));
    // A failure that requires a new login posts only the failure notification, shows the relogin
    // alert and puts a view back on screen.
    sharer->sendDidFailShouldRelogin();
    EXPECT_EQ(recorder.names, (std::vector<std::string> { kSHRSendDidFailWithError }));
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlerts().front()->message(), "Could not authenticate you. Please relogin.");
    EXPECT_TRUE(SHR::currentHelper().currentView()); // the login form again
}

TEST_F(SharingTest, SecondScreenWaitsForTheFirstToGo)
{
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    SHR::currentHelper().showViewController(first);
    time.advance(0.5);
    auto shown = SHR::currentHelper().currentView();
    ASSERT_TRUE(shown);
    // The first screen is still up, so the second one is held as pending rather than shown.
    SHR::currentHelper().showViewController(second);
    EXPECT_EQ(SHR::currentHelper().pendingView(), second);
    // After one transition duration the first screen has gone and nothing is current. About 0.02 s
    // later the pending screen appears, wrapped in a navigation controller.
    time.advance(ViewController::kTransitionDuration);
    EXPECT_FALSE(SHR::currentHelper().currentView());
    time.advance(0.02);
    auto now = std::dynamic_pointer_cast<SHRNavigationController>(SHR::currentHelper().currentView());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->topViewController(), second);
}

TEST_F(SharingTest, FormFieldsKeepValuesAcrossReuseAndLineUp)
{
    auto form = SHRFormController::initWithStyle_title_rightButtonTitle(SHRTableStyle::Grouped, "T", "Go");
    int validated = 0;
    // The callback counts validations, which lets the end of the test tell the Done key and the
    // right-hand button apart.
    form->setDelegate(nullptr, [&](SHRFormController&) { ++validated; }, {});
    form->addSection_header_footer(
        {
            SHRFormFieldSettings::label_key_type_start("User", "username", SHRFormFieldType::Text, std::nullopt),
            SHRFormFieldSettings::label_key_type_start("A much longer label", "password", SHRFormFieldType::Password, std::nullopt),
            SHRFormFieldSettings::label_key_type_start("On", "on", SHRFormFieldType::Switch, "0"),
            SHRFormFieldSettings::label_key_type_start("Unset", "unset", SHRFormFieldType::Switch, std::nullopt),
        },
        std::nullopt, std::nullopt);

    auto user = form->tableView_cellForRowAtIndexPath(0, 0);
    auto password = form->tableView_cellForRowAtIndexPath(0, 1);
    // Both text fields start at the same x, labelWidth() + 24, so fields line up whatever the
    // length of their labels.
    EXPECT_EQ(user->getTextField()->frame().origin.x, password->getTextField()->frame().origin.x);
    EXPECT_EQ(user->getTextField()->frame().origin.x, form->labelWidth() + 24);
    EXPECT_TRUE(password->getTextField()->isSecureTextEntry());
    user->getTextField()->setText("alice");

    // The user row scrolls away and its cell comes back for the second switch.
    form->tableView_didEndDisplayingRow(0, 0);
    auto reused = form->tableView_cellForRowAtIndexPath(0, 3);
    EXPECT_EQ(reused, user);
    form->tableView_cellForRowAtIndexPath(0, 2);
    auto values = form->formValues();
    // The typed "alice" survives the reuse of its cell. The switch with start "0" and the one with
    // no start value both read "0", and the untouched password reads an empty string.
    EXPECT_EQ(values["username"], Value("alice"));
    EXPECT_EQ(values["on"], Value("0"));
    EXPECT_EQ(values["unset"], Value("0"));
    EXPECT_EQ(values["password"], Value(""));

    // Done on the keyboard validates as the right-hand button does.
    form->textFieldShouldReturn(*password->getTextField());
    form->validateForm();
    EXPECT_EQ(validated, 2);
}

TEST_F(SharingTest, ActivityDisplayTimings)
{
    auto& indicator = SHRActivityIndicator::currentIndicator();
    indicator.displayActivity("Saving to Test");
    EXPECT_TRUE(indicator.isShown());
    EXPECT_TRUE(indicator.spinner());
    // Completion replaces the spinner with a check-mark label in the centre.
    indicator.displayCompleted("Saved!");
    EXPECT_FALSE(indicator.spinner());
    ASSERT_TRUE(indicator.centerMessageLabel());
    EXPECT_EQ(indicator.centerMessageLabel()->text(), "✓");
    // The box is still up at 0.9 s after completion and gone by 1.1 s.
    time.advance(0.9);
    EXPECT_TRUE(SHRActivityIndicator::hasCurrentIndicator());
    time.advance(0.2);
    EXPECT_FALSE(SHRActivityIndicator::hasCurrentIndicator());

    // New activity during the fade keeps the box up with the spinner.
    SHRActivityIndicator::currentIndicator().displayCompleted("Done");
    time.advance(0.8);
    // New activity 0.8 s into a completion keeps the box up. Two seconds later it still shows the
    // new message with a spinner.
    SHRActivityIndicator::currentIndicator().displayActivity("Again");
    time.advance(2.0);
    ASSERT_TRUE(SHRActivityIndicator::hasCurrentIndicator());
    EXPECT_TRUE(SHRActivityIndicator::currentIndicator().isShown());
    EXPECT_EQ(SHRActivityIndicator::currentIndicator().message(), "Again");
    EXPECT_TRUE(SHRActivityIndicator::currentIndicator().spinner());
}

TEST_F(SharingTest, MailBodiesAndCopy)
{
    struct Case {
        std::shared_ptr<SHRItem> item;
        std::string body;
    };
    auto text = SHRItem::text("a\nb <i>");
    text->title = "Subject";
    // A text body is HTML-escaped, newlines become <br/> and the text is wrapped in a paragraph. A
    // URL is percent-decoded, a file is named after "Attached:", and every body ends with two
    // breaks and the signature line.
    const Case cases[] = {
        { text, "<p>a<br/>b &lt;i&gt;</p><br/><br/>Sent from Lumorande App" },
        { SHRItem::URL(*URL::parse("http://example.com/a%2Fb")), "http://example.com/a/b<br/><br/>Sent from Lumorande App" },
        { SHRItem::file_filename_mimeType_title(Data { 1 }, "f.txt", "text/plain", std::nullopt),
            "Attached: f.txt<br/><br/>Sent from Lumorande App" },
    };
    for (auto& c : cases)
        EXPECT_EQ(shrMailBodyForItem(*c.item), c.body);

    Recorder recorder;
    // The mail sharer presents a composer whose subject comes from the item title and whose HTML
    // body is also stored on the item under "body".
    auto sharer = SHRSharer::shareItem("SHRMail", text);
    ASSERT_TRUE(sharer);
    time.advance(0.5);
    auto composer = std::dynamic_pointer_cast<MailComposeViewController>(SHR::currentHelper().currentView());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->message().subject, "Subject");
    EXPECT_TRUE(composer->message().bodyIsHTML);
    EXPECT_EQ(text->customValueForKey("body"), cases[0].body);
    // The returned sharer is released before the user sends. The completion still posts finish,
    // dismisses the composer and raises no alert.
    sharer.reset();
    composer->send();
    time.advance(1.0);
    EXPECT_EQ(mail->sentMessages().size(), 1u);
    EXPECT_EQ(recorder.names, (std::vector<std::string> { kSHRSendDidFinish }));
    EXPECT_FALSE(SHR::currentHelper().currentView());
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    // After the mail share, SHRMail heads the favourites for text items.
    EXPECT_EQ(SHR::favoriteSharersForType(SHRShareTypeText).front(), "SHRMail");

    SHRSharer::shareItem("SHRCopy", SHRItem::URL(*URL::parse("http://example.com/c")));
    EXPECT_EQ(Pasteboard::general().string(), "http://example.com/c");
}

TEST_F(SharingTest, ClassSharesMakeTheirOwnItemAndLeaveTheFavourites)
{
    SHRSharer::registerSharerClass("TestSharer", [] { return SHRSharer::make<TestSharer>(); });
    auto favouritesBefore = SHR::favoriteSharersForType(SHRShareTypeURL);
    auto textFavouritesBefore = SHR::favoriteSharersForType(SHRShareTypeText);

    // Sharing by class name builds its own item from the URL and leaves the URL favourites as they
    // were.
    SHRSharer::shareURL("SHRCopy", *URL::parse("http://example.com/class"));
    EXPECT_EQ(Pasteboard::general().string(), "http://example.com/class");
    EXPECT_EQ(SHR::favoriteSharersForType(SHRShareTypeURL), favouritesBefore);
    // An unknown sharer id yields nothing and counts as unauthorized.
    EXPECT_FALSE(SHRSharer::shareText("NoSuchSharer", "x"));
    EXPECT_FALSE(SHRSharer::isServiceAuthorized("NoSuchSharer"));

    // Without a login the share waits for the login form; with one field stored it goes out.
    EXPECT_FALSE(SHRSharer::isServiceAuthorized("TestSharer"));
    // Without a login, the class share waits on the login form with the share pending and nothing
    // sent. The form is then hidden so the next share starts with no screen up.
    auto waiting = std::dynamic_pointer_cast<TestSharer>(SHRSharer::shareText("TestSharer", "first"));
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->pendingAction, SHRPendingAction::Share);
    EXPECT_EQ(waiting->sends, 0);
    time.advance(1.0);
    SHR::currentHelper().hideCurrentViewControllerAnimated(false);
    time.advance(1.0);

    // With one field stored, the next class share sends at once with a text item built from the
    // string, and the text favourites stay unchanged.
    ASSERT_TRUE(SHR::setAuthValue_forKey_forSharer("ann", "username", "TestSharer"));
    EXPECT_TRUE(SHRSharer::isServiceAuthorized("TestSharer"));
    Recorder recorder;
    auto sent = std::dynamic_pointer_cast<TestSharer>(SHRSharer::shareText("TestSharer", "second"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->sends, 1);
    EXPECT_EQ(sent->item->shareType, SHRShareTypeText);
    EXPECT_EQ(sent->item->itemText, "second");
    EXPECT_EQ(recorder.names, (std::vector<std::string> { kSHRSendDidStartNotification, kSHRSendDidFinish }));
    EXPECT_EQ(SHR::favoriteSharersForType(SHRShareTypeText), textFavouritesBefore);
}
