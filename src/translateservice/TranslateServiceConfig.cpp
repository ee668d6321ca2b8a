#include "translateservice/TranslateServiceConfig.h"

namespace translateservice {

namespace {

constexpr std::size_t kMinimumSecretLength = 16;

bool isSafeValue(std::string_view value)
{
    return value.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

}

std::string TranslateServiceConfig::serialized() const
{
    return "secret=" + secret + "\napertium_program=" + apertiumProgram + "\nmodes_folder=" + modesFolder + "\n\n";
}

platform::Result<TranslateServiceConfig> TranslateServiceConfig::parse(std::string_view lines)
{
    TranslateServiceConfig config;
    while (!lines.empty()) {
        std::size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        if (line.empty())
            break;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return platform::Error::withDescription("malformed configuration line");
        std::string_view key = line.substr(0, equals);
        std::string value(line.substr(equals + 1));
        if (key == "secret")
            config.secret = value;
        else if (key == "apertium_program")
            config.apertiumProgram = value;
        else if (key == "modes_folder")
            config.modesFolder = value;
    }
    if (config.secret.size() < kMinimumSecretLength || !isSafeValue(config.secret))
        return platform::Error::withDescription("the secret is missing or too short");
    for (const std::string* path : { &config.apertiumProgram, &config.modesFolder }) {
        if (!path->empty() && path->front() != '/')
            return platform::Error::withDescription("the Apertium paths must be absolute");
    }
    return config;
}

platform::Result<TranslateServiceConfig> TranslateServiceConfig::read(std::FILE* input)
{
    std::string lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, input)) {
        std::string_view line(buffer);
        lines += line;
        if (line == "\n" || lines.size() > 64 * 1024)
            break;
    }
    return parse(lines);
}

}
