/*
 * Picks the tooltip text for a button from its outlet name and the name of the action it sends.
 * toolTipFor tries four lookups in order: the fixed outlet table, the sketch tools by outlet, the
 * action table by exact name, and then the action with a trailing pane digit removed. The first
 * match wins. The three tables are function-local statics returned by reference, so each is built
 * once, on its first use. An empty string means no tooltip was found.
 */
#include "mainscreen/InterfaceToolTips.h"

#include <map>

namespace mainscreen {

namespace {

// A pane's buttons carry its number at the end of their names ("newURL2"); the words
// name the pane.
std::string withoutPaneNumber(const std::string& name, std::string& number)
{
    // Only the digits 1 to 3 count as pane numbers, so a name ending in "4" or "0" keeps its last
    // character and stays unmatched.
    if (!name.empty() && name.back() >= '1' && name.back() <= '3') {
        number = name.substr(name.size() - 1);
        return name.substr(0, name.size() - 1);
    }
    // When there is no pane digit, `number` is left as the caller passed it; toolTipFor passes an
    // empty string.
    return name;
}

const std::map<std::string, std::string>& byOutlet()
{
    // Keys are outlet names that are checked before any action, so these texts win even when the
    // button's action has an entry of its own.
    static const std::map<std::string, std::string> table {
        { "browserBackButton", "Back" },
        { "browserForwardButton", "Forward" },
        { "browserReloadButton", "Reload the page" },
        { "browserAddFavoriteButton", "Keep the page in the library" },
        { "browserShowLauncher", "Show the library" },
        { "browserNewURLButton", "Type an address" },
        { "readerButton", "Reader view" },
        { "RSSButton", "Show the page's feed" },
        { "readAloudButton", "Read the page aloud" },
        { "searchButton", "Search halo: web, encyclopedia, dictionary" },
        { "haloExtensionsMenu", "Make pane 1 the current pane" },
        { "haloBrowserMenu", "Page commands (halo)" },
        { "scribelReadAloudButton", "Read the document aloud" },
        { "playSpeech", "Go on reading" },
        { "closeIcon", "Close the library" },
    };
    return table;
}

const std::map<std::string, std::string>& byAction()
{
    // Keys are action names without a pane digit. An entry that ends in a digit, such as
    // "showBrowser3", matches whole at the exact lookup and never gets a pane suffix.
    static const std::map<std::string, std::string> table {
        { "showBrowser3", "Half and half: pane 3 above pane 2 (again: back)" },
        { "toggleTriView", "Three panes: 3 and 2 side by side, 1 under them (again: back)" },
        { "showScribels", "The document alone, the panes put aside" },
        { "toggleBrowsersView", "Back to the panes and the document" },
        { "stop_webView", "Stop loading" },
        { "didPressHaloMenuButton", "Page commands (halo)" },
        { "previousWebsites", "Previous websites" },
        { "nextWebsites", "Next websites" },
        { "addNewTab", "New tab" },
        { "toggleLauncher", "Show the library" },
        { "maximizeMinimizeLauncher", "Bigger or smaller library" },
        { "showSavedDocuments", "Your documents" },
        { "readerZoomIn", "Larger text" },
        { "readerZoomOut", "Smaller text" },
        { "addNewIcon", "Keep the page in the library" },
        { "downloadReadLater", "Keep a copy to read later" },
        { "newURL", "Type an address" },
        { "loadBlankPagePressed", "Blank page" },
        { "closeScribel", "Close the document" },
        { "undoTextView", "Undo" },
        { "redoTextView", "Redo" },
        { "increaseDecreaseFontSize", "Text size and font" },
        { "scribelToolbarOptions", "More document commands" },
        { "didPressFullEditorScreen", "Full-screen editor" },
        { "didPressMinimizeEditorScreen", "Leave the full-screen editor" },
        { "maximizeScribelToolbar", "Show the document" },
        { "scribelHash_key", "Type a hash sign (#)" },
        { "scribelPuntoComa_key", "Type a semicolon (;)" },
        { "scribelDosPuntos_key", "Type a colon (:)" },
        { "scribelAsterisco_key", "Type an asterisk (*)" },
        { "scribelMenos_key", "Type a dash (-)" },
        { "scribelTilde_key", "Type an apostrophe (')" },
        { "scribelComillas_key", "Type a quotation mark (\")" },
        { "scribelWordBackCursor", "Back one word" },
        { "scribelCursorBack", "Back one letter" },
        { "scribelCursorForward", "Forward one letter" },
        { "scribelWordForwardCursor", "Forward one word" },
        { "previewHTMLScribelKey", "Preview the document as a web page" },
        { "hideSpeechToolbar", "Close the speech bar" },
        { "replayTTS", "Read again" },
        { "pauseTTS", "Pause reading" },
        { "talkContextMenu", "Say the selected text" },
        { "toggleAvatar", "Show or hide the talking face" },
        { "startASRButtonPressed", "Hold to talk" },
        { "changeSketchPaintingColor", "Sketch pen" },
        { "eraseAllSketch", "Clear the sketch" },
        { "shareSketch", "Share the sketch" },
        { "toggleSkecthEditor", "Close the sketch" },
    };
    return table;
}

const std::map<std::string, std::string>& sketchTools()
{
    static const std::map<std::string, std::string> table {
        { "redPainterButton", "Red pen" },
        { "bluePainterButton", "Blue pen" },
        { "greenPainterButton", "Green pen" },
        { "deletePainterButton", "Eraser" },
        { "browserModeButton", "Use the pages under the sketch" },
        { "whiteBkgPainterButton", "White paper under the sketch" },
    };
    return table;
}

}

// Precedence is outlet table, then sketch tools, then exact action, then action without its pane
// digit.
std::string toolTipFor(const std::string& outlet, const std::string& action)
{
    if (auto found = byOutlet().find(outlet); found != byOutlet().end())
        return found->second;
    if (auto found = sketchTools().find(outlet); found != sketchTools().end())
        return found->second;
    // An exact match is tried before stripping. So "showBrowser3" returns its own text, while
    // "newURL2" falls through to the stripped lookup below.
    if (auto found = byAction().find(action); found != byAction().end())
        return found->second;
    std::string number;
    const std::string base = withoutPaneNumber(action, number);
    // The same action text, "toggleBrowserView2", is told apart by the outlet's prefix. Outlet
    // "maximizeBrowserView2" gives "Open pane 2", outlet "closeTab2" gives "Close pane 2", and any
    // other outlet gives "Close pane 2 to its tab".
    if (base == "toggleBrowserView") {
        if (outlet.rfind("maximizeBrowserView", 0) == 0)
            return "Open pane " + number;
        if (outlet.rfind("closeTab", 0) == 0)
            return "Close pane " + number;
        // Folded or not, the button closes the pane to its tab on the main tool bar.
        return "Close pane " + number + " to its tab";
    }
    // "newURL2" yields "Type an address (pane 2)". "stop_webView2" yields plain "Stop loading",
    // because stop_webView is kept without a pane suffix.
    if (auto found = byAction().find(base); found != byAction().end())
        return number.empty() || base == "stop_webView" ? found->second : found->second + " (pane " + number + ")";
    // The empty string reaches the caller when no table knows the outlet or the action.
    return {};
}

}
