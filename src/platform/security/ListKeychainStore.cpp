/*
 * Keeps the keychain items as one in-memory list behind a mutex and loads it from the derived
 * store's backing on the first call that manages to load. Each change (add, update, remove) is
 * built on a copy of the list and handed to commit. commit saves the copy through the backing and
 * only then makes it the live list, so a refused save leaves memory unchanged. Duplicates are
 * judged by the identity tuple, and queries by the fields they set.
 */
#include "platform/security/ListKeychainStore.h"

#include <algorithm>
#include <tuple>

namespace platform {

namespace {

// Returns a reference to one static empty string for an absent value, so absent and empty text
// compare equal.
const std::string& textOf(const std::optional<std::string>& value)
{
    static const std::string empty;
    return value ? *value : empty;
}

// The attributes that identify an item within its class; an absent attribute
// identifies like the empty text (or port 0).
auto identity(const KeychainItem& item)
{
    // The class decides which fields count. For an internet password the service is blanked; for
    // any other class the server, domain, protocol, port, path and authentication type are
    // blanked. For example, two generic passwords with the same service and account but different
    // servers have the same identity and collide.
    const auto& a = item.attributes;
    bool internet = item.itemClass == KeychainItemClass::InternetPassword;
    static const std::string empty;
    return std::make_tuple(item.itemClass, internet ? empty : textOf(a.service), textOf(a.account), internet ? textOf(a.server) : empty,
        internet ? textOf(a.securityDomain) : empty, internet ? textOf(a.protocol) : empty, internet ? a.port.value_or(0) : 0,
        internet ? textOf(a.path) : empty, internet ? textOf(a.authenticationType) : empty);
}

// A field the query leaves absent matches anything. A present one is compared with the item's
// value, where an absent value counts as empty text or 0, so a query for port 0 matches an item
// with no port.
template<typename T>
bool fieldMatches(const std::optional<T>& wanted, const std::optional<T>& actual)
{
    if (!wanted)
        return true;
    if constexpr (std::is_same_v<T, std::string>)
        return *wanted == textOf(actual);
    else
        return *wanted == actual.value_or(0);
}

// The class must be equal. Label and type take part in matching even though identity ignores them.
bool matches(const KeychainQuery& query, const KeychainItem& item)
{
    const auto& q = query.match;
    const auto& a = item.attributes;
    return query.itemClass == item.itemClass && fieldMatches(q.service, a.service) && fieldMatches(q.account, a.account)
        && fieldMatches(q.label, a.label) && fieldMatches(q.server, a.server) && fieldMatches(q.securityDomain, a.securityDomain)
        && fieldMatches(q.protocol, a.protocol) && fieldMatches(q.path, a.path) && fieldMatches(q.port, a.port)
        && fieldMatches(q.authenticationType, a.authenticationType) && fieldMatches(q.type, a.type);
}

// Only fields present in the change overwrite, so an update can never make a field absent again.
template<typename T>
void apply(std::optional<T>& field, const std::optional<T>& change)
{
    if (change)
        field = change;
}

// Compares every pair, so the cost grows with the square of the item count.
bool hasDuplicateIdentities(const std::vector<KeychainItem>& items)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            if (identity(items[i]) == identity(items[j]))
                return true;
        }
    }
    return false;
}

}

// The caller holds m_mutex. A failed load leaves m_loaded false, so the next call reads the
// backing again instead of working on an empty list.
OSStatus ListKeychainStore::ensureLoaded()
{
    if (m_loaded)
        return errSecSuccess;
    Loaded loaded = load();
    if (loaded.status != errSecSuccess)
        return loaded.status;
    m_items = std::move(loaded.items);
    m_loaded = true;
    return errSecSuccess;
}

// The live list is replaced only when save reports success.
OSStatus ListKeychainStore::commit(std::vector<KeychainItem> next)
{
    OSStatus status = save(next);
    if (status == errSecSuccess)
        m_items = std::move(next);
    return status;
}

OSStatus ListKeychainStore::add(const KeychainItem& item)
{
    std::lock_guard lock(m_mutex);
    if (OSStatus status = ensureLoaded(); status != errSecSuccess)
        return status;
    // Rejects an item whose identity any stored item already has, before anything is saved.
    auto key = identity(item);
    if (std::any_of(m_items.begin(), m_items.end(), [&](const auto& existing) { return identity(existing) == key; }))
        return errSecDuplicateItem;
    auto next = m_items;
    next.push_back(item);
    return commit(std::move(next));
}

KeychainSearchResult ListKeychainStore::find(const KeychainQuery& query)
{
    std::lock_guard lock(m_mutex);
    KeychainSearchResult result;
    if (OSStatus status = ensureLoaded(); status != errSecSuccess) {
        result.status = status;
        return result;
    }
    for (const auto& item : m_items) {
        if (!matches(query, item))
            continue;
        KeychainItem found = item;
        // The secret is removed from the copy unless the query asks for data.
        if (!query.returnData)
            found.data.reset();
        result.items.push_back(std::move(found));
        // With Limit::One the first match in list order wins.
        if (query.limit == KeychainQuery::Limit::One)
            break;
    }
    // An empty result is reported as errSecItemNotFound, even though the search itself did not
    // fail.
    result.status = result.items.empty() ? errSecItemNotFound : errSecSuccess;
    return result;
}

OSStatus ListKeychainStore::update(const KeychainQuery& query, const KeychainAttributes& changes, const std::optional<Data>& newData)
{
    std::lock_guard lock(m_mutex);
    if (OSStatus status = ensureLoaded(); status != errSecSuccess)
        return status;
    // All changes go to a copy, so a duplicate or a failed save leaves every stored item as it
    // was.
    auto next = m_items;
    bool any = false;
    for (auto& item : next) {
        if (!matches(query, item))
            continue;
        any = true;
        auto& a = item.attributes;
        apply(a.service, changes.service);
        apply(a.account, changes.account);
        apply(a.label, changes.label);
        apply(a.server, changes.server);
        apply(a.securityDomain, changes.securityDomain);
        apply(a.protocol, changes.protocol);
        apply(a.path, changes.path);
        apply(a.port, changes.port);
        apply(a.authenticationType, changes.authenticationType);
        apply(a.type, changes.type);
        // The new data replaces the secret of every matched item, not just the first.
        if (newData)
            item.data = newData;
    }
    if (!any)
        return errSecItemNotFound;
    // Changing identifying attributes must not make two items one.
    if (hasDuplicateIdentities(next))
        return errSecDuplicateItem;
    return commit(std::move(next));
}

OSStatus ListKeychainStore::remove(const KeychainQuery& query)
{
    std::lock_guard lock(m_mutex);
    if (OSStatus status = ensureLoaded(); status != errSecSuccess)
        return status;
    auto next = m_items;
    // erase_if returns how many items went; zero means nothing matched.
    auto removed = std::erase_if(next, [&](const auto& item) { return matches(query, item); });
    if (!removed)
        return errSecItemNotFound;
    return commit(std::move(next));
}

}
