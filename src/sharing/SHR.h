#pragma once

// SHR: the process-wide core of the sharing layer. It keeps the sharer registry, the
// favourite sharers per item type, the presentation of every sharing screen over the
// application's top view controller (one at a time, the next one waiting until the
// current one has gone), the offline queue on disk, and the sharers' stored credentials
// in the keychain. The free functions below are the texts and escapes every sharer uses.
//
// Mail and text-message composers that the sharing layer presents report their
// disappearance through their delegates (the sharers, and the main screen for its own
// composers), which end in viewWasDismissed.

#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class OperationQueue;
}
class SHRItem;

inline constexpr const char* kSHRErrorDomain = "sharing";
inline constexpr const char* kSHRFavoritesPrefix = "SHR_FAVS_";
inline constexpr const char* kSHRExcludedKey = "SHRExcluded";
inline constexpr const char* kSHRAuthServicePrefix = "SHR_AUTH_";
inline constexpr double kSHRPendingViewDelay = 0.02;

enum class SHRBarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

class SHR : public platform::AlertViewDelegate, public std::enable_shared_from_this<SHR> {
public:
    static SHR& currentHelper();
    static std::shared_ptr<SHR> currentHelperPointer();
    // A fresh core with nothing shown and the registry read again (tests).
    static void resetCurrentHelper();

    static void setRootViewController(const std::shared_ptr<platform::ViewController>& controller);
    std::shared_ptr<platform::ViewController> rootViewController() const { return m_rootViewController.lock(); }
    std::shared_ptr<platform::ViewController> currentView() const { return m_currentView; }
    std::shared_ptr<platform::ViewController> pendingView() const { return m_pendingView; }
    bool isDismissingView() const { return m_isDismissingView; }

    // The registry: {"services": [...], "actions": [...]}, or nothing when the file is missing.
    static std::optional<platform::Dictionary> sharersDictionary();
    static std::vector<std::string> sharersListForKey(const std::string& key);

    static std::vector<std::string> favoriteSharersForType(int type);
    static void setFavorites_forType(const std::vector<std::string>& favorites, int type);
    static void pushOnFavorites_forType(const std::string& sharerId, int type);
    static platform::Dictionary getUserExclusions();
    static void setUserExclusions(const platform::Dictionary& exclusions);

    static platform::ModalTransitionStyle modalTransitionStyle();
    static platform::ModalPresentationStyle modalPresentationStyle();
    static SHRBarStyle barStyle();
    // The name tables behind the three styles above.
    static platform::ModalTransitionStyle modalTransitionStyleNamed(std::string_view name);
    static platform::ModalPresentationStyle modalPresentationStyleNamed(std::string_view name);
    static SHRBarStyle barStyleNamed(std::string_view name);

    static bool connected();
    static platform::Error error(const std::string& description);

    static std::string offlineQueuePath();
    static std::string offlineQueueListPath();
    static std::optional<platform::Array> getOfflineQueueList();
    // False (and a log line) when the list cannot be written.
    static bool saveOfflineQueueList(const platform::Array& list);
    // False when the item's body or its entry could not be written: nothing is queued then.
    static bool addToOfflineQueue_forSharer(const SHRItem& item, const std::string& sharerId);
    // Replays every queued share when the device is online, and empties the queue.
    static void flushOfflineQueue();

    // Keychain failures are logged (without the value) and answered false; removing what
    // was never stored is no failure.
    static bool setAuthValue_forKey_forSharer(const std::string& value, const std::string& key, const std::string& sharerId);
    static std::optional<std::string> getAuthValueForKey_forSharer(const std::string& key, const std::string& sharerId);
    static bool removeAuthValueForKey_forSharer(const std::string& key, const std::string& sharerId);

    void showViewController(const std::shared_ptr<platform::ViewController>& controller);
    void hideCurrentViewController() { hideCurrentViewControllerAnimated(true); }
    void hideCurrentViewControllerAnimated(bool animated);
    void viewWasDismissed();
    void showPendingView();
    std::shared_ptr<platform::ViewController> getTopViewController();

    void logout();
    void logoutOfAll();
    static void logoutOfService(const std::string& sharerId);

    void alertView_clickedButtonAtIndex(platform::AlertView& alert, int index) override;

private:
    void dismissCurrent(const std::shared_ptr<platform::ViewController>& presenting, bool animated);
    static bool isComposer(const platform::ViewController& controller);

    std::weak_ptr<platform::ViewController> m_rootViewController;
    std::shared_ptr<platform::ViewController> m_currentView;
    std::shared_ptr<platform::ViewController> m_pendingView;
    bool m_isDismissingView { false };
};

// The text looked up in the main bundle's string table (the text itself is the key and
// the fallback), then formatted with the arguments.
std::string shrLocalizedString(std::string_view text);
template<typename... Arguments>
std::string shrLocalizedFormat(std::string_view text, const Arguments&... arguments)
{
    return platform::format(shrLocalizedString(text), arguments...);
}
std::string shrPercentEncodeString(const std::optional<std::string>& string);
std::string shrPercentEncodeURL(const std::optional<std::string>& absoluteURL);
std::string shrStringOrEmpty(const std::optional<std::string>& string);
