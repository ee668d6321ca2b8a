#pragma once

// HTTPHeaders: header fields in the order they were set, looked up without regard to
// case. Setting a field that exists replaces its value in place (keeping the first
// spelling of the name); adding appends a further field of the same name.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

class HTTPHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    void set(std::string_view name, std::string_view value);
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);

    // The first field's value, or nothing.
    std::optional<std::string> get(std::string_view name) const;
    // Every value of the name joined with ", " (the way repeated fields combine), or
    // nothing.
    std::optional<std::string> combined(std::string_view name) const;
    std::vector<std::string> all(std::string_view name) const;
    bool has(std::string_view name) const { return get(name).has_value(); }

    const std::vector<Field>& fields() const { return m_fields; }
    bool empty() const { return m_fields.empty(); }
    std::size_t size() const { return m_fields.size(); }
    bool operator==(const HTTPHeaders&) const = default;

    static bool namesEqual(std::string_view a, std::string_view b);

private:
    std::vector<Field> m_fields;
};

}
