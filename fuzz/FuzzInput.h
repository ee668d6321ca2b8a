#pragma once

// What the fuzz targets share: the entry point's declaration and a reader that splits one
// input into the few choices and texts a target needs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_rest(reinterpret_cast<const char*>(data), size) { }

    // One byte as a choice (0 when the input is used up).
    std::uint8_t byte()
    {
        if (m_rest.empty())
            return 0;
        std::uint8_t value = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return value;
    }

    // The text up to the next NUL byte (which is dropped), or the rest.
    std::string_view part()
    {
        std::size_t end = m_rest.find('\0');
        std::string_view part = m_rest.substr(0, end);
        m_rest.remove_prefix(end == std::string_view::npos ? m_rest.size() : end + 1);
        return part;
    }

    std::string_view rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

}
