/*
 * Reads the key=value block through the speech service's configuration-line reader, keeping three
 * known keys and ignoring any other. It then checks the secret and the paths. serialized() writes
 * the same three keys followed by the empty line that ends the block.
 */
#include "translateservice/TranslateServiceConfig.h"

#include "speechservice/ConfigurationLines.h"

namespace translateservice {

namespace {

constexpr std::size_t kMinimumSecretLength = 16;

bool isSafeValue(std::string_view value)
{
    // Built with length 3 because the literal alone would stop at the NUL; a newline or CR would
    // split a value across lines when serialized.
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
    auto read = speechservice::forEachConfigurationLine(lines, [&config](std::string_view key, std::string value) {
        if (key == "secret")
            config.secret = std::move(value);
        else if (key == "apertium_program")
            config.apertiumProgram = std::move(value);
        else if (key == "modes_folder")
            config.modesFolder = std::move(value);
    });
    if (!read.ok())
        return read.error();
    // A secret under 16 bytes is refused just like a missing one.
    if (config.secret.size() < kMinimumSecretLength || !isSafeValue(config.secret))
        return platform::Error::withDescription("the secret is missing or too short");
    for (const std::string* path : { &config.apertiumProgram, &config.modesFolder }) {
        // Empty means the default; a path given without a leading '/', such as "apertium", is
        // refused.
        if (!path->empty() && path->front() != '/')
            return platform::Error::withDescription("the Apertium paths must be absolute");
    }
    return config;
}

platform::Result<TranslateServiceConfig> TranslateServiceConfig::read(std::FILE* input)
{
    return parse(speechservice::readConfigurationLines(input));
}

}
