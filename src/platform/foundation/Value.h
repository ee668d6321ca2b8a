#pragma once

// Value: the one variant for property lists, user defaults, user-info dictionaries and
// the halo menu lists: null, bool, integer, real, string, data, date, array, dictionary.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Value;
using Array = std::vector<Value>;
using Data = std::vector<std::uint8_t>;

// A dictionary's members in one block, kept sorted by key: a lookup is a binary search and
// iteration goes in key order, as with a map, but a member costs no allocation of its own
// (nor does its key, when short). Readers that build a large dictionary gather its members
// and hand them over at once (`adopt`), which sorts them once.
//
// As with a vector, adding or removing a member moves the others: a reference or iterator
// into the dictionary does not survive a change to it.
class Dictionary {
public:
    using key_type = std::string;
    using mapped_type = Value;
    using value_type = std::pair<std::string, Value>;
    using Members = std::vector<value_type>;
    using iterator = Members::iterator;
    using const_iterator = Members::const_iterator;
    using size_type = std::size_t;

    Dictionary() = default;
    Dictionary(std::initializer_list<value_type> members);
    template<typename Iterator>
    Dictionary(Iterator first, Iterator last);

    // Takes these members in any order; of members with the same key the last one stays.
    static Dictionary adopt(Members members);
    // The same for a range of a reader's scratch, whose members are moved out.
    static Dictionary adopt(iterator first, iterator last);

    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;
    const_iterator cbegin() const;
    const_iterator cend() const;

    bool empty() const;
    size_type size() const;
    void clear();

    iterator find(std::string_view key);
    const_iterator find(std::string_view key) const;
    iterator lower_bound(std::string_view key);
    const_iterator lower_bound(std::string_view key) const;
    size_type count(std::string_view key) const;
    bool contains(std::string_view key) const;
    // The member's value; stops the process when there is none, as a missing key is a bug.
    Value& at(std::string_view key);
    const Value& at(std::string_view key) const;
    // The member's value, made null first when there is none.
    Value& operator[](std::string_view key);
    // The member's value, or a null value when there is none (nothing is added).
    const Value& operator[](std::string_view key) const;

    // Adds the member unless its key is there already; where it is, and whether it was added.
    std::pair<iterator, bool> insert(value_type member);
    template<typename Iterator>
    void insert(Iterator first, Iterator last);
    template<typename V>
    std::pair<iterator, bool> insert_or_assign(std::string_view key, V&& value);
    template<typename K, typename... Arguments>
    std::pair<iterator, bool> emplace(K&& key, Arguments&&... arguments);
    template<typename... Arguments>
    std::pair<iterator, bool> try_emplace(std::string_view key, Arguments&&... arguments);

    iterator erase(const_iterator at);
    iterator erase(const_iterator first, const_iterator last);
    size_type erase(std::string_view key);

    void swap(Dictionary& other) noexcept;
    bool operator==(const Dictionary& other) const;

private:
    iterator place(std::string_view key, iterator at);

    Members m_members;
};

// A moment as seconds since 1970-01-01 00:00:00 GMT.
struct Date {
    double secondsSince1970 { 0 };
    bool operator==(const Date&) const = default;
};

class Value {
public:
    enum class Kind { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool value) : m_storage(value) { }
    Value(int value) : m_storage(std::int64_t(value)) { }
    Value(long value) : m_storage(std::int64_t(value)) { }
    Value(long long value) : m_storage(std::int64_t(value)) { }
    Value(unsigned value) : m_storage(std::int64_t(value)) { }
    Value(double value) : m_storage(value) { }
    Value(const char* value) : m_storage(std::string(value)) { }
    Value(std::string value) : m_storage(std::move(value)) { }
    Value(std::string_view value) : m_storage(std::string(value)) { }
    Value(platform::Data value) : m_storage(std::move(value)) { }
    Value(platform::Date value) : m_storage(value) { }
    Value(platform::Array value) : m_storage(std::move(value)) { }
    Value(platform::Dictionary value) : m_storage(std::move(value)) { }

    Kind kind() const { return static_cast<Kind>(m_storage.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isNumber() const { return isInteger() || isReal() || isBool(); }
    bool isString() const { return kind() == Kind::String; }
    bool isData() const { return kind() == Kind::Data; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }

    // Strict accessors: the caller checked the kind.
    bool asBool() const { return std::get<bool>(m_storage); }
    std::int64_t asInteger() const { return std::get<std::int64_t>(m_storage); }
    double asReal() const { return std::get<double>(m_storage); }
    const std::string& asString() const { return std::get<std::string>(m_storage); }
    const platform::Data& asData() const { return std::get<platform::Data>(m_storage); }
    platform::Date asDate() const { return std::get<platform::Date>(m_storage); }
    const platform::Array& asArray() const { return std::get<platform::Array>(m_storage); }
    platform::Array& asArray() { return std::get<platform::Array>(m_storage); }
    const platform::Dictionary& asDictionary() const { return std::get<platform::Dictionary>(m_storage); }
    platform::Dictionary& asDictionary() { return std::get<platform::Dictionary>(m_storage); }

    // Lenient conversions the way the original's boolValue / integerValue / doubleValue /
    // stringValue read numbers and strings; anything else gives the fallback.
    bool toBool(bool fallback = false) const;
    std::int64_t toInteger(std::int64_t fallback = 0) const;
    double toReal(double fallback = 0) const;
    std::string toString(std::string fallback = {}) const;

    // Dictionary member, or a null value when absent or when this is no dictionary.
    const Value& operator[](std::string_view key) const;

    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, platform::Data, platform::Date, platform::Array,
        platform::Dictionary>
        m_storage;
};

inline Dictionary::Dictionary(std::initializer_list<value_type> members)
{
    m_members.reserve(members.size());
    for (const value_type& member : members)
        insert(member);
}

inline Dictionary::iterator Dictionary::begin()
{
    return m_members.begin();
}

inline Dictionary::iterator Dictionary::end()
{
    return m_members.end();
}

inline Dictionary::const_iterator Dictionary::begin() const
{
    return m_members.begin();
}

inline Dictionary::const_iterator Dictionary::end() const
{
    return m_members.end();
}

inline Dictionary::const_iterator Dictionary::cbegin() const
{
    return m_members.cbegin();
}

inline Dictionary::const_iterator Dictionary::cend() const
{
    return m_members.cend();
}

inline bool Dictionary::empty() const
{
    return m_members.empty();
}

inline Dictionary::size_type Dictionary::size() const
{
    return m_members.size();
}

inline Dictionary::size_type Dictionary::count(std::string_view key) const
{
    return find(key) == end() ? 0 : 1;
}

inline bool Dictionary::contains(std::string_view key) const
{
    return find(key) != end();
}

inline void Dictionary::swap(Dictionary& other) noexcept
{
    m_members.swap(other.m_members);
}

template<typename Iterator>
Dictionary::Dictionary(Iterator first, Iterator last)
{
    insert(first, last);
}

template<typename Iterator>
void Dictionary::insert(Iterator first, Iterator last)
{
    for (; first != last; ++first)
        insert(value_type(first->first, first->second));
}

inline Dictionary::iterator Dictionary::lower_bound(std::string_view key)
{
    iterator first = m_members.begin();
    std::size_t count = m_members.size();
    while (count > 0) {
        const std::size_t half = count / 2;
        iterator middle = first + std::ptrdiff_t(half);
        if (std::string_view(middle->first) < key) {
            first = middle + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

inline Dictionary::const_iterator Dictionary::lower_bound(std::string_view key) const
{
    return const_cast<Dictionary&>(*this).lower_bound(key);
}

inline Dictionary::iterator Dictionary::find(std::string_view key)
{
    iterator at = lower_bound(key);
    return at != m_members.end() && at->first == key ? at : m_members.end();
}

inline Dictionary::const_iterator Dictionary::find(std::string_view key) const
{
    return const_cast<Dictionary&>(*this).find(key);
}

inline Value& Dictionary::operator[](std::string_view key)
{
    iterator at = lower_bound(key);
    if (at == m_members.end() || at->first != key)
        at = place(key, at);
    return at->second;
}

inline const Value& Dictionary::operator[](std::string_view key) const
{
    static const Value null;
    auto at = find(key);
    return at == end() ? null : at->second;
}

inline Dictionary::iterator Dictionary::place(std::string_view key, iterator at)
{
    return m_members.emplace(at, std::string(key), Value());
}

inline std::pair<Dictionary::iterator, bool> Dictionary::insert(value_type member)
{
    iterator at = lower_bound(member.first);
    if (at != m_members.end() && at->first == member.first)
        return { at, false };
    return { m_members.insert(at, std::move(member)), true };
}

template<typename V>
std::pair<Dictionary::iterator, bool> Dictionary::insert_or_assign(std::string_view key, V&& value)
{
    iterator at = lower_bound(key);
    const bool added = at == m_members.end() || at->first != key;
    if (added)
        at = place(key, at);
    at->second = std::forward<V>(value);
    return { at, added };
}

template<typename K, typename... Arguments>
std::pair<Dictionary::iterator, bool> Dictionary::emplace(K&& key, Arguments&&... arguments)
{
    return insert(value_type(std::forward<K>(key), Value(std::forward<Arguments>(arguments)...)));
}

template<typename... Arguments>
std::pair<Dictionary::iterator, bool> Dictionary::try_emplace(std::string_view key, Arguments&&... arguments)
{
    iterator at = lower_bound(key);
    if (at != m_members.end() && at->first == key)
        return { at, false };
    return { m_members.emplace(at, std::string(key), Value(std::forward<Arguments>(arguments)...)), true };
}

inline void Dictionary::clear()
{
    m_members.clear();
}

inline Dictionary::iterator Dictionary::erase(const_iterator at)
{
    return m_members.erase(at);
}

inline Dictionary::iterator Dictionary::erase(const_iterator first, const_iterator last)
{
    return m_members.erase(first, last);
}

inline Dictionary::size_type Dictionary::erase(std::string_view key)
{
    iterator at = find(key);
    if (at == m_members.end())
        return 0;
    m_members.erase(at);
    return 1;
}

inline bool Dictionary::operator==(const Dictionary& other) const
{
    return m_members == other.m_members;
}

}
