/*
 * Reads the service's key=value configuration into a ServiceConfig, checks it, and writes it back
 * in the same line form. parse ignores unknown keys and keeps the last value of a repeated key. It
 * requires a plain page name, a client code and trailer token with no line breaks or NULs, an
 * absolute sounds folder, and a secret that LoopbackGuard accepts.
 */
#include "speechservice/ServiceConfig.h"

#include "speechservice/ConfigurationLines.h"
#include "speechservice/LoopbackGuard.h"

#include <cctype>

namespace speechservice {

namespace {

// Rejects the characters that would break serialized()'s one-value-per-line form.
bool isSafeValue(std::string_view value)
{
    for (char c : value) {
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
    }
    return true;
}

// Allows only letters, digits, '.', '-' and '_', with no leading dot, so the name cannot hold a
// '/', be '.' or '..', or name a hidden file.
bool isSafePageName(std::string_view page)
{
    if (page.empty() || page.front() == '.')
        return false;
    for (char c : page) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    }
    return true;
}

}

// Writes the five keys that parse reads, one per line, followed by an empty line.
std::string ServiceConfig::serialized() const
{
    return "message_page=" + messagePage + "\nclient_code=" + clientCode + "\ntrailer_token=" + trailerToken
        + "\nsounds_folder=" + soundsFolder + "\nsecret=" + secret + "\n\n";
}

platform::Result<ServiceConfig> ServiceConfig::parse(std::string_view lines)
{
    ServiceConfig config;
    auto read = forEachConfigurationLine(lines, [&config](std::string_view key, std::string value) {
        if (key == "message_page")
            config.messagePage = std::move(value);
        else if (key == "client_code")
            config.clientCode = std::move(value);
        else if (key == "trailer_token")
            config.trailerToken = std::move(value);
        else if (key == "sounds_folder")
            config.soundsFolder = std::move(value);
        else if (key == "secret")
            config.secret = std::move(value);
    });
    if (!read.ok())
        return read.error();
    if (!isSafePageName(config.messagePage))
        return platform::Error::withDescription("the message page's name is missing or not a plain file name");
    if (config.clientCode.empty() || config.trailerToken.empty() || !isSafeValue(config.clientCode) || !isSafeValue(config.trailerToken))
        return platform::Error::withDescription("the client code or the trailer token is missing");
    // Only the leading '/' is checked: "/" passes, while a relative "sounds" fails.
    if (config.soundsFolder.empty() || config.soundsFolder.front() != '/')
        return platform::Error::withDescription("the sounds folder is missing or not absolute");
    if (!LoopbackGuard::isSecretForm(config.secret))
        return platform::Error::withDescription("the secret is missing or too short");
    return config;
}

platform::Result<ServiceConfig> ServiceConfig::read(std::FILE* input)
{
    return parse(readConfigurationLines(input));
}

}
