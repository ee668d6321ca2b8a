/*
 * Builds setting names as "sharing.<service>.<name>" and reads them, and from them derives a
 * service's scheme, its request URLs and the list of settings it still lacks. Every other function
 * here reads through shrServiceSetting.
 */
#include "sharing/SHRServiceSettings.h"

#include "platform/foundation/Settings.h"

using platform::net::URL;

std::string shrServiceSetting(std::string_view service, std::string_view name)
{
    std::string key = "sharing.";
    key += service;
    key += '.';
    key += name;
    return platform::Settings::string(key);
}

std::string shrServiceScheme(std::string_view service)
{
    // Only the exact text "http" picks http; an empty value, "HTTP" or anything else gives https.
    return shrServiceSetting(service, "scheme") == "http" ? "http" : "https";
}

std::optional<URL> shrServiceURL(std::string_view service, std::string_view hostSetting, std::string_view path)
{
    std::string host = shrServiceSetting(service, hostSetting);
    // A host with anything that would change the URL's meaning is not a host.
    if (host.empty() || host.find_first_of("/?#@ \\") != std::string::npos)
        return std::nullopt;
    return URL::parse(shrServiceScheme(service) + "://" + host + std::string(path));
}

std::vector<std::string> shrServiceMissingSettings(std::string_view service, std::initializer_list<std::string_view> names)
{
    std::vector<std::string> missing;
    for (auto name : names) {
        if (shrServiceSetting(service, name).empty())
            missing.push_back("sharing." + std::string(service) + "." + std::string(name));
    }
    return missing;
}
