#include "speechservice/ServiceConfig.h"

#include "speechservice/LoopbackGuard.h"

#include <cctype>

namespace speechservice {

namespace {

bool isSafeValue(std::string_view value)
{
    for (char c : value) {
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
    }
    return true;
}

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

std::string ServiceConfig::serialized() const
{
    return "message_page=" + messagePage + "\nclient_code=" + clientCode + "\ntrailer_token=" + trailerToken
        + "\nsounds_folder=" + soundsFolder + "\nsecret=" + secret + "\n\n";
}

platform::Result<ServiceConfig> ServiceConfig::parse(std::string_view lines)
{
    ServiceConfig config;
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
        if (key == "message_page")
            config.messagePage = value;
        else if (key == "client_code")
            config.clientCode = value;
        else if (key == "trailer_token")
            config.trailerToken = value;
        else if (key == "sounds_folder")
            config.soundsFolder = value;
        else if (key == "secret")
            config.secret = value;
    }
    if (!isSafePageName(config.messagePage))
        return platform::Error::withDescription("the message page's name is missing or not a plain file name");
    if (config.clientCode.empty() || config.trailerToken.empty() || !isSafeValue(config.clientCode) || !isSafeValue(config.trailerToken))
        return platform::Error::withDescription("the client code or the trailer token is missing");
    if (config.soundsFolder.empty() || config.soundsFolder.front() != '/')
        return platform::Error::withDescription("the sounds folder is missing or not absolute");
    if (!LoopbackGuard::isSecretForm(config.secret))
        return platform::Error::withDescription("the secret is missing or too short");
    return config;
}

platform::Result<ServiceConfig> ServiceConfig::read(std::FILE* input)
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
