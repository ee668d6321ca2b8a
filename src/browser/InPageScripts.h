#pragma once

// InPageScripts: the script texts the panes inject into their pages, read once when the
// screen is built and handed by reference to the features that inject them. A script
// that cannot be read is an empty text, which its feature takes as "not available".

#include <string>

class InPageScripts {
public:
    InPageScripts() = default;
    // Reads the bundle's "reader", "utils", "tr146" and "bitly" scripts (type "js", folder
    // "jslibs") and the system's jQuery (the "translate.jquery_path" setting).
    static InPageScripts load();

    // The reader mode's article extraction.
    const std::string& readerJS() const { return m_readerJS; }
    // The utility script every probe of a page starts with.
    const std::string& utilsJS() const { return m_utilsJS; }
    // The page translation: the system's jQuery and our plug-in adding $.fn.translate.
    const std::string& jQuery() const { return m_jQuery; }
    const std::string& tr146() const { return m_tr146; }
    // The link-shortening script of the micro-blog share.
    const std::string& bitlyJS() const { return m_bitlyJS; }

private:
    std::string m_readerJS;
    std::string m_utilsJS;
    std::string m_jQuery;
    std::string m_tr146;
    std::string m_bitlyJS;
};
