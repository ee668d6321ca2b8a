/*
 * Holds one shared sharing core, created on first use and replaced by resetCurrentHelper, together
 * with a sharer registry read once from the main bundle. Favourites and exclusions live in user
 * defaults, credentials in the keychain under a per-sharer service, and queued offline shares as a
 * property list plus body files in a caches folder. Screens are presented over the top modal
 * controller one at a time: showViewController parks a new screen as pending while another is up,
 * dismissCurrent ends in viewWasDismissed, and that schedules showPendingView, which presents the
 * parked screen.
 */
#include "sharing/SHR.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/security/Keychain.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/MessageComposeViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sharing/SHRItem.h"
#include "sharing/SHRKeychainUtils.h"
#include "sharing/SHRNavigationController.h"
#include "sharing/SHROfflineSharer.h"
#include "sharing/SHRSharer.h"
#include "utilities/Reachability.h"

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

using namespace platform;

namespace {

// The slot stays empty until currentHelperPointer first asks for it; resetCurrentHelper refills
// it.
std::shared_ptr<SHR>& helperSlot()
{
    static std::shared_ptr<SHR> helper;
    return helper;
}

// loaded records that the file was tried, so a missing or unreadable registry leaves dictionary
// empty without another attempt.
struct Registry {
    bool loaded { false };
    std::optional<Dictionary> dictionary;
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

// The presentation settings of the sharing screens.
constexpr const char* kTransitionStyleName = "UIModalTransitionStyleCrossDissolve";
constexpr const char* kPresentationStyleName = "UIModalPresentationFormSheet";
constexpr const char* kBarStyleName = "UIBarStyleBlackOpaque";

// The first favourites name only sharers this system has: the social network is reached
// through its share page, not through a sharer.
std::vector<std::string> defaultFavorites(int type)
{
    // Types 1 to 4 each get a fixed starting list; any other type starts with none.
    switch (type) {
    case 1:
        return { "SHRTwitter", "SHRReadItLater", "SHRMail" };
    case 2:
        return { "SHRMail", "SHRTwitter" };
    case 3:
        return { "SHRMail", "SHRPhotoAlbum", "SHRCopy" };
    case 4:
        return { "SHRMail", "SHRNoteService" };
    default:
        return {};
    }
}

// Keeps only the string entries of an array, in order; any non-array value gives an empty list.
std::vector<std::string> stringsOf(const Value& value)
{
    std::vector<std::string> strings;
    if (value.isArray()) {
        for (auto& entry : value.asArray()) {
            if (entry.isString())
                strings.push_back(entry.asString());
        }
    }
    return strings;
}

Array arrayOf(const std::vector<std::string>& strings)
{
    Array array;
    for (auto& string : strings)
        array.emplace_back(string);
    return array;
}

std::string favoritesKey(int type)
{
    // For example, type 2 gives the key "SHR_FAVS_2".
    return format("%@%i", kSHRFavoritesPrefix, type);
}

}

SHR& SHR::currentHelper()
{
    return *currentHelperPointer();
}

std::shared_ptr<SHR> SHR::currentHelperPointer()
{
    auto& slot = helperSlot();
    // Created lazily, so every caller until a reset shares the same instance.
    if (!slot)
        slot = std::make_shared<SHR>();
    return slot;
}

void SHR::resetCurrentHelper()
{
    helperSlot() = std::make_shared<SHR>();
    // Clearing the registry makes the next sharersDictionary read the bundle file again.
    registry() = Registry {};
}

void SHR::setRootViewController(const std::shared_ptr<ViewController>& controller)
{
    currentHelper().m_rootViewController = controller;
}

// MARK: Registry and favourites

std::optional<Dictionary> SHR::sharersDictionary()
{
    auto& shared = registry();
    if (!shared.loaded) {
        // Set before reading, so a failure is logged once and not retried until a reset.
        shared.loaded = true;
        if (auto path = Bundle::main().pathForResource("SHRSharers", "plist")) {
            auto read = PropertyList::readFile(*path);
            if (read.ok() && read.value().isDictionary())
                shared.dictionary = read.value().asDictionary();
            else
                log("Sharing: the sharer list cannot be read");
        }
    }
    return shared.dictionary;
}

std::vector<std::string> SHR::sharersListForKey(const std::string& key)
{
    auto dictionary = sharersDictionary();
    if (!dictionary)
        return {};
    auto found = dictionary->find(key);
    // A missing key or a non-array value gives an empty list.
    return found == dictionary->end() ? std::vector<std::string>() : stringsOf(found->second);
}

std::vector<std::string> SHR::favoriteSharersForType(int type)
{
    auto& defaults = UserDefaults::standard();
    auto stored = defaults.array(favoritesKey(type));
    std::vector<std::string> favorites;
    // Stored entries that are not strings are dropped by stringsOf.
    if (stored) {
        favorites = stringsOf(Value(*stored));
    } else {
        favorites = defaultFavorites(type);
        // The defaults are written at once, so later calls find them as a stored list.
        setFavorites_forType(favorites, type);
    }
    // The dictionary under kSHRExcludedKey is read; a favourite whose sharer id is one of its keys
    // is dropped.
    auto excluded = defaults.dictionary(kSHRExcludedKey);
    if (!excluded)
        return favorites;
    std::erase_if(favorites, [&](const std::string& sharerId) { return excluded->contains(sharerId); });
    // The pruned list is written back, so an excluded sharer stays out of the stored favourites.
    setFavorites_forType(favorites, type);
    return favorites;
}

void SHR::setFavorites_forType(const std::vector<std::string>& favorites, int type)
{
    UserDefaults::standard().set(favoritesKey(type), Value(arrayOf(favorites)));
}

void SHR::pushOnFavorites_forType(const std::string& sharerId, int type)
{
    // Reads through favoriteSharersForType, so exclusions are applied before the push.
    auto favorites = favoriteSharersForType(type);
    // Moves the id to the front and trims to three: from [SHRMail, SHRTwitter, SHRCopy], pushing
    // SHRCopy gives [SHRCopy, SHRMail, SHRTwitter], and pushing SHRPrint gives [SHRPrint, SHRMail,
    // SHRTwitter].
    std::erase(favorites, sharerId);
    favorites.insert(favorites.begin(), sharerId);
    while (favorites.size() > 3)
        favorites.pop_back();
    setFavorites_forType(favorites, type);
}

Dictionary SHR::getUserExclusions()
{
    // Stored under "SHR_FAVS_Exclusions"; with nothing stored the answer is an empty dictionary.
    return UserDefaults::standard().dictionary(format("%@Exclusions", kSHRFavoritesPrefix)).value_or(Dictionary {});
}

void SHR::setUserExclusions(const Dictionary& exclusions)
{
    UserDefaults::standard().set(format("%@Exclusions", kSHRFavoritesPrefix), Value(exclusions));
}

// MARK: Presentation styles

ModalTransitionStyle SHR::modalTransitionStyleNamed(std::string_view name)
{
    // Any name not listed, an empty one included, falls back to cover-vertical.
    if (name == "UIModalTransitionStyleFlipHorizontal")
        return ModalTransitionStyle::FlipHorizontal;
    if (name == "UIModalTransitionStyleCrossDissolve")
        return ModalTransitionStyle::CrossDissolve;
    if (name == "UIModalTransitionStylePartialCurl")
        return ModalTransitionStyle::PartialCurl;
    return ModalTransitionStyle::CoverVertical;
}

ModalPresentationStyle SHR::modalPresentationStyleNamed(std::string_view name)
{
    // Unlisted names fall back to the current-context style.
    if (name == "UIModalPresentationFullScreen")
        return ModalPresentationStyle::FullScreen;
    if (name == "UIModalPresentationPageSheet")
        return ModalPresentationStyle::PageSheet;
    if (name == "UIModalPresentationFormSheet")
        return ModalPresentationStyle::FormSheet;
    return ModalPresentationStyle::CurrentContext;
}

SHRBarStyle SHR::barStyleNamed(std::string_view name)
{
    // Both the plain and the opaque black names map to Black; unlisted names give Default.
    if (name == "UIBarStyleBlack" || name == "UIBarStyleBlackOpaque")
        return SHRBarStyle::Black;
    if (name == "UIBarStyleBlackTranslucent")
        return SHRBarStyle::BlackTranslucent;
    return SHRBarStyle::Default;
}

ModalTransitionStyle SHR::modalTransitionStyle()
{
    // With the fixed names above, the three styles are always cross-dissolve, form sheet and
    // black.
    return modalTransitionStyleNamed(kTransitionStyleName);
}
ModalPresentationStyle SHR::modalPresentationStyle()
{
    return modalPresentationStyleNamed(kPresentationStyleName);
}
SHRBarStyle SHR::barStyle()
{
    return barStyleNamed(kBarStyleName);
}

// MARK: Connection and errors

bool SHR::connected()
{
    auto reachability = Reachability::reachabilityForInternetConnection();
    // A missing reachability object counts as offline.
    return reachability && reachability->currentReachabilityStatus() != NotReachable;
}

Error SHR::error(const std::string& description)
{
    // Every sharing error uses code 1; only the description differs.
    return Error(kSHRErrorDomain, 1, Dictionary { { kLocalizedDescriptionKey, Value(description) } });
}

// MARK: Offline queue

std::string SHR::offlineQueuePath()
{
    std::string path = Folders::caches() + "/SHR";
    // Intermediate folders are created as needed; a failure is logged and the path is still
    // returned.
    if (!FileManager::isDirectory(path)) {
        if (auto made = FileManager::createDirectory(path, Intermediates::Create); !made.ok())
            log(format("Sharing: the offline queue folder cannot be made: %@", made.error().localizedDescription()));
    }
    // What waits to be shared is the person's alone.
    ::chmod(path.c_str(), 0700);
    // The mode is applied on every call, so a folder made earlier with wider access is narrowed
    // too.
    return path;
}

std::string SHR::offlineQueueListPath()
{
    return offlineQueuePath() + "/SHROfflineQueue.plist";
}

std::optional<Array> SHR::getOfflineQueueList()
{
    std::string path = offlineQueueListPath();
    // A missing list means an empty queue, not an error.
    if (!FileManager::fileExists(path))
        return std::nullopt;
    auto read = PropertyList::readFile(path);
    if (read.ok() && read.value().isArray())
        return read.value().asArray();
    // A damaged list is moved aside rather than overwritten, so that the shares it holds
    // can still be recovered by hand.
    std::string aside = format("%@.damaged-%lld", path, static_cast<long long>(std::time(nullptr)));
    // The damaged file gets the current seconds as suffix, as in
    // "SHROfflineQueue.plist.damaged-<seconds>"; if the move fails it stays in place and the next
    // read meets it again.
    if (auto moved = FileManager::moveItem(path, aside); moved.ok())
        log(format("Sharing: the offline queue could not be read and was kept as %@", aside));
    else
        log("Sharing: the offline queue could not be read");
    // Either way callers see no list, so addToOfflineQueue_forSharer starts a fresh one.
    return std::nullopt;
}

bool SHR::saveOfflineQueueList(const Array& list)
{
    if (auto written = PropertyList::writeFile(offlineQueueListPath(), Value(list)); !written.ok()) {
        log(format("Sharing: the offline queue cannot be written: %@", written.error().localizedDescription()));
        return false;
    }
    return true;
}

bool SHR::addToOfflineQueue_forSharer(const SHRItem& item, const std::string& sharerId)
{
    // The uid joins sharer, share type, current seconds and a random number, such as
    // "SHRMail-3-<seconds>-<random>", so two shares queued in the same second are unlikely to
    // share a body file.
    std::string uid = format("%@-%i-%lld-%u", sharerId, item.shareType, static_cast<long long>(std::time(nullptr)), random32());
    std::string bodyPath = offlineQueuePath() + "/" + uid;
    // The body goes first; an entry whose body or list entry could not be written is not
    // queued, and the caller hears so.
    Result<void> body;
    // Only image items with a picture and file items with data get a body file named by the uid;
    // other items write nothing and body keeps its default state.
    if (item.shareType == SHRShareTypeImage && item.picture) {
        auto jpeg = item.picture->jpegData(1.0);
        // A failed JPEG encoding becomes the body's error, so it is reported like a failed write.
        body = jpeg.ok() ? FileManager::writeData(bodyPath, jpeg.value()) : Result<void>(jpeg.error());
    } else if (item.shareType == SHRShareTypeFile && item.data) {
        body = FileManager::writeData(bodyPath, *item.data);
    }
    if (!body.ok()) {
        log(format("Sharing: the item cannot be kept for later: %@", body.error().localizedDescription()));
        return false;
    }
    // A missing or damaged list is replaced by a new one holding just this entry.
    Array list = getOfflineQueueList().value_or(Array {});
    list.emplace_back(Dictionary {
        { "item", Value(item.dictionaryRepresentation()) },
        { "sharer", Value(sharerId) },
        { "uid", Value(uid) },
    });
    // If the list cannot be saved, the body just written is removed so no body stays without an
    // entry.
    if (!saveOfflineQueueList(list)) {
        (void)FileManager::removeItem(bodyPath);
        return false;
    }
    return true;
}

void SHR::flushOfflineQueue()
{
    // Offline, the queue is left untouched for a later flush.
    if (!connected())
        return;
    auto list = getOfflineQueueList();
    if (!list)
        return;
    // Entries lacking an item dictionary or a sharer string are skipped; a missing uid is passed
    // as an empty string.
    for (auto& entry : *list) {
        if (!entry.isDictionary())
            continue;
        auto& fields = entry.asDictionary();
        auto item = fields.find("item");
        auto sharer = fields.find("sharer");
        auto uid = fields.find("uid");
        if (item == fields.end() || !item->second.isDictionary() || sharer == fields.end() || !sharer->second.isString())
            continue;
        std::string entryUid = uid != fields.end() && uid->second.isString() ? uid->second.asString() : std::string();
        // The list file is removed once every entry has been started, whatever each share's
        // outcome, so a later flush replays none of them.
        SHROfflineSharer::start(SHRItem::itemFromDictionary(item->second.asDictionary()), sharer->second.asString(), entryUid);
    }
    (void)FileManager::removeItem(offlineQueueListPath());
}

// MARK: Credentials

bool SHR::setAuthValue_forKey_forSharer(const std::string& value, const std::string& key, const std::string& sharerId)
{
    // error is filled only when the keychain call reports one; the log shows code 0 otherwise.
    std::optional<Error> error;
    // The keychain service is the prefix plus the sharer id, such as "SHR_AUTH_SHRTwitter", the
    // key is the account, and an existing item is updated.
    if (SHRKeychainUtils::storeUsername_andPassword_forServiceName_updateExisting_error(
            key, value, kSHRAuthServicePrefix + sharerId, true, &error))
        return true;
    // The value itself is never logged.
    log(format("Sharing: the login field %@ of %@ cannot be stored (%ld)", key, sharerId, error ? error->code() : 0L));
    return false;
}

std::optional<std::string> SHR::getAuthValueForKey_forSharer(const std::string& key, const std::string& sharerId)
{
    return SHRKeychainUtils::getPasswordForUsername_andServiceName_error(key, kSHRAuthServicePrefix + sharerId);
}

bool SHR::removeAuthValueForKey_forSharer(const std::string& key, const std::string& sharerId)
{
    std::optional<Error> error;
    // Uses the same service naming as setAuthValue_forKey_forSharer.
    if (SHRKeychainUtils::deleteItemForUsername_andServiceName_error(key, kSHRAuthServicePrefix + sharerId, &error))
        return true;
    // Nothing stored under the key is nothing to remove.
    if (error && error->code() == errSecItemNotFound)
        return true;
    log(format("Sharing: the login field %@ of %@ cannot be removed (%ld)", key, sharerId, error ? error->code() : 0L));
    return false;
}

// MARK: Presentation

std::shared_ptr<ViewController> SHR::getTopViewController()
{
    // The root is held weakly, so once it is gone there is no top; otherwise the chain of modal
    // controllers is followed to its last one.
    auto top = m_rootViewController.lock();
    while (top && top->modalViewController())
        top = top->modalViewController();
    return top;
}

void SHR::showViewController(const std::shared_ptr<ViewController>& controller)
{
    if (!controller)
        return;
    // Without a root, the controller behind the key window's first subview is taken;
    // viewWasDismissed clears the root, so this search runs again after each dismissal.
    if (!m_rootViewController.lock()) {
        std::shared_ptr<Window> window = Application::shared().keyWindow();
        if (window && !window->subviews().empty())
            m_rootViewController = std::dynamic_pointer_cast<ViewController>(window->subviews().front()->nextResponder());
        if (!m_rootViewController.lock()) {
            log("Sharing: Could not find a root view controller.  You can assign one manually by calling "
                "[[SHR currentHelper] setRootViewController:YOURROOTVIEWCONTROLLER].");
            return;
        }
    }
    auto top = getTopViewController();
    if (!top) {
        log("Sharing: There is no view controller to display from");
        return;
    }

    // One screen at a time: the new one waits as pending, replacing any earlier pending one, and
    // the current one is dismissed so viewWasDismissed can present it.
    if (m_currentView) {
        m_pendingView = controller;
        // If the current screen has no presenting controller, nothing is dismissed and the new
        // screen stays pending.
        if (auto presenting = m_currentView->presentingViewController()) {
            m_isDismissingView = true;
            dismissCurrent(presenting, true);
        }
        return;
    }

    std::shared_ptr<ViewController> screen = controller;
    auto navigation = std::dynamic_pointer_cast<SHRNavigationController>(controller);
    // Composers are presented bare; any other controller not already a sharing navigation
    // controller is wrapped in one.
    if (!navigation && !isComposer(*controller)) {
        navigation = SHRNavigationController::withRoot(controller);
        screen = navigation;
    }
    screen->setModalPresentationStyle(modalPresentationStyle());
    screen->setModalTransitionStyle(modalTransitionStyle());
    top->presentModalViewController(screen, true);
    // The bar style is set after presenting, and only on a navigation controller.
    if (navigation)
        navigation->setBarStyle(barStyle());
    m_currentView = screen;
    // Presenting clears pending, so a parked screen is shown once.
    m_pendingView.reset();
}

void SHR::hideCurrentViewControllerAnimated(bool animated)
{
    // A dismissal already under way, or nothing shown, makes this a no-op.
    if (m_isDismissingView || !m_currentView)
        return;
    if (auto presenting = m_currentView->presentingViewController()) {
        m_isDismissingView = true;
        dismissCurrent(presenting, animated);
        return;
    }
    // A current screen without a presenting controller is simply forgotten; no viewWasDismissed
    // follows.
    m_currentView.reset();
}

void SHR::dismissCurrent(const std::shared_ptr<ViewController>& presenting, bool animated)
{
    // Sharing screens report their own disappearance; a composer is told by nobody, so
    // the end of its dismissal reports it when no report came first.
    presenting->dismissViewController(animated, [weak = weak_from_this()] {
        // The weak capture makes a completion firing after a reset do nothing; if the screen
        // already reported through viewWasDismissed, the flag is false and the report is not
        // repeated.
        auto self = weak.lock();
        if (self && self->m_isDismissingView)
            self->viewWasDismissed();
    });
}

void SHR::viewWasDismissed()
{
    // The root is cleared too, so the next showViewController looks it up again from the key
    // window.
    m_isDismissingView = false;
    m_currentView.reset();
    m_rootViewController.reset();
    if (m_pendingView) {
        // The pending screen is shown after kSHRPendingViewDelay seconds on the main run loop,
        // through a weak reference so a replaced core does nothing.
        RunLoop::main()->performAfter(kSHRPendingViewDelay, weak_from_this(), "showPendingView", Value(), [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->showPendingView();
        });
    }
}

void SHR::showPendingView()
{
    if (m_pendingView)
        showViewController(m_pendingView);
}

bool SHR::isComposer(const ViewController& controller)
{
    return dynamic_cast<const MailComposeViewController*>(&controller) || dynamic_cast<const MessageComposeViewController*>(&controller);
}

// MARK: Logout

void SHR::logout()
{
    // The core is the alert's delegate; Cancel is index 0 and Logout index 1.
    auto alert
        = AlertView::create(shrLocalizedFormat("Logout"), shrLocalizedFormat("Are you sure you want to logout of all share services?"),
            weak_from_this(), shrLocalizedFormat("Cancel"), { shrLocalizedFormat("Logout") });
    alert->show();
}

void SHR::alertView_clickedButtonAtIndex(AlertView&, int index)
{
    // Only the Logout button logs out; any other index does nothing.
    if (index == 1)
        logoutOfAll();
}

void SHR::logoutOfAll()
{
    // Only the ids under "services" in the registry are logged out; with no registry nothing
    // happens.
    for (auto& sharerId : sharersListForKey("services"))
        logoutOfService(sharerId);
}

void SHR::logoutOfService(const std::string& sharerId)
{
    // An id with no matching sharer is ignored.
    if (auto sharer = SHRSharer::sharerNamed(sharerId))
        sharer->logout();
}

// MARK: Texts

std::string shrLocalizedString(std::string_view text)
{
    return Bundle::main().localizedString(text, "");
}

std::string shrStringOrEmpty(const std::optional<std::string>& string)
{
    return string.value_or(std::string());
}

std::string shrPercentEncodeString(const std::optional<std::string>& string)
{
    // An absent text gives an empty string, as does an absent URL below.
    if (!string)
        return {};
    std::string text = *string;
    // Undoes one level of "&amp;": each becomes "&" and the search resumes after that "&", so
    // "&amp;amp;" becomes "&amp;", not "&".
    for (std::size_t at = 0; (at = text.find("&amp;", at)) != std::string::npos; ++at)
        text.replace(at, 5, "&");
    // A form value keeps only the unreserved characters: "+" would read as a space and
    // "=", ";" or "&" would split the value.
    return escapeComponent(text);
}

std::string shrPercentEncodeURL(const std::optional<std::string>& absoluteURL)
{
    if (!absoluteURL)
        return {};
    // The listed reserved characters, among them "%", "/" and "?", are passed to escapeLegacy
    // along with the whole URL.
    return escapeLegacy(*absoluteURL, "!*'();:@&=+$,/?%#[]");
}
