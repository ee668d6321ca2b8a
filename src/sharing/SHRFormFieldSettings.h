#pragma once

// SHRFormFieldSettings: one field of a login or share form: its label, the key of its
// value, its type and the value shown when the form holds none. A switch is on for "1".

#include <optional>
#include <string>

enum class SHRFormFieldType { Text = 0, Password = 1, Switch = 2 };

struct SHRFormFieldSettings {
    static SHRFormFieldSettings label_key_type_start(
        std::string label, std::string key, SHRFormFieldType type, std::optional<std::string> start)
    {
        return SHRFormFieldSettings { std::move(label), std::move(key), type, std::move(start) };
    }

    std::string label;
    std::string key;
    SHRFormFieldType type { SHRFormFieldType::Text };
    std::optional<std::string> start;
};
