/*
 * Reads the script texts injected into pages, once, from the bundle's "jslibs" folder and, for the
 * translation's jQuery, from a system path that the "translate.jquery_path" setting can override.
 * Any file that is missing or cannot be read becomes an empty text.
 */
#include "browser/InPageScripts.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Settings.h"

using namespace platform;

namespace {

std::string bundleScript(const char* name)
{
    auto path = Bundle::main().pathForResource(name, "js", "jslibs");
    // A resource the bundle lacks gives the same empty text as a failed read below.
    if (!path)
        return std::string();
    auto contents = FileManager::readText(*path);
    return contents.ok() ? contents.value() : std::string();
}

}

InPageScripts InPageScripts::load()
{
    InPageScripts scripts;
    scripts.m_readerJS = bundleScript("reader");
    scripts.m_utilsJS = bundleScript("utils");
    scripts.m_tr146 = bundleScript("tr146");
    scripts.m_bitlyJS = bundleScript("bitly");
    // The page translation's jQuery is the system's copy, not one of ours.
    auto jQuery = FileManager::readText(Settings::string("translate.jquery_path", "/usr/share/javascript/jquery/jquery.min.js"));
    scripts.m_jQuery = jQuery.ok() ? jQuery.value() : std::string();
    return scripts;
}
