/*
 * Holds the one table of desktop keys and derives two things from it: the window's key commands
 * and the readable shortcut text of the controls those keys stand for. desktopKeyCommands walks
 * the table in order and, through member pointers into a DesktopKeyActions, binds each row to its
 * action, its optional condition and its optional release action. The two shortcut lookups scan
 * the same rows by outlet name or by action name, so one new row changes the commands and the
 * control descriptions together. The table is built on first use and kept for the program's life.
 */
#include "mainscreen/DesktopKeyCommands.h"

#include <algorithm>

using namespace platform;

namespace mainscreen {

namespace {

using Actions = DesktopKeyActions;

// Joins the shortcuts of the matching rows in table order with " or " between them: the outlet
// "browserReloadButton" matches the Ctrl+R and F5 rows and gives "Ctrl+R or F5"; no match gives an
// empty string.
std::string shortcutsWhere(const std::function<bool(const DesktopKey&)>& matches)
{
    std::vector<std::string> found;
    for (const auto& key : desktopKeys()) {
        // Repeats are compared by shortcut text, so two rows that read alike are named once.
        if (matches(key) && std::find(found.begin(), found.end(), key.shortcut) == found.end())
            found.push_back(key.shortcut);
    }
    std::string text;
    for (const auto& shortcut : found)
        text += (text.empty() ? "" : " or ") + shortcut;
    return text;
}

bool names(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

}

const std::vector<DesktopKey>& desktopKeys()
{
    // Row order is the order of the commands and of the names in a joined shortcut. Ctrl+S and
    // Ctrl+Shift+S share the key "s" and differ only in modifiers. In this table only the Escape
    // row has a condition and only the F8 row has a release action.
    static const std::vector<DesktopKey> keys = {
        { "l", KeyModifierControl, "Ctrl+L", &Actions::newAddress, nullptr, { "browserNewURLButton" }, {} },
        { "f", KeyModifierControl, "Ctrl+F", &Actions::findOnPage, nullptr, {}, {} },
        { "r", KeyModifierControl, "Ctrl+R", &Actions::reload, nullptr, { "browserReloadButton" }, {} },
        { "F5", KeyModifierNone, "F5", &Actions::reload, nullptr, { "browserReloadButton" }, {} },
        { "d", KeyModifierControl, "Ctrl+D", &Actions::addBookmark, nullptr, { "browserAddFavoriteButton" }, {} },
        { "Left", KeyModifierAlt, "Alt+Left", &Actions::back, nullptr, { "browserBackButton" }, {} },
        { "Right", KeyModifierAlt, "Alt+Right", &Actions::forward, nullptr, { "browserForwardButton" }, {} },
        { "o", KeyModifierControl, "Ctrl+O", &Actions::toggleLauncher, nullptr, { "browserShowLauncher" }, { "toggleLauncher" } },
        { "n", KeyModifierControl, "Ctrl+N", &Actions::newDocument, nullptr, {}, {} },
        { "s", KeyModifierControl, "Ctrl+S", &Actions::saveDocument, nullptr, {}, {} },
        { "p", KeyModifierControl, "Ctrl+P", &Actions::printDocument, nullptr, {}, {} },
        { "s", KeyModifierControl | KeyModifierShift, "Ctrl+Shift+S", &Actions::toggleReadAloud, nullptr,
            { "readAloudButton", "scribelReadAloudButton" }, { "hideSpeechToolbar" } },
        { "Escape", KeyModifierNone, "Escape", &Actions::closeTopmostTransient, &Actions::hasTransient, { "minimizeEditor" },
            { "hideURLKeyboard", "searchToolBarDone" } },
        { "F6", KeyModifierNone, "F6", &Actions::nextPlace, nullptr, {}, {} },
        { "F6", KeyModifierShift, "Shift+F6", &Actions::previousPlace, nullptr, {}, {} },
        { "F10", KeyModifierShift, "Shift+F10", &Actions::openHalo, nullptr, { "haloBrowserMenu" }, {} },
        { "Menu", KeyModifierNone, "Menu", &Actions::openHalo, nullptr, { "haloBrowserMenu" }, {} },
        { "F8", KeyModifierNone, "F8 (hold)", &Actions::startTalking, nullptr, { "ASRbutton" }, {}, &Actions::stopTalking },
    };
    return keys;
}

std::vector<KeyCommand> desktopKeyCommands(const DesktopKeyActions& actions)
{
    std::vector<KeyCommand> commands;
    for (const auto& key : desktopKeys()) {
        // A key without its action does nothing.
        auto action = actions.*key.action;
        KeyCommand command;
        command.key = key.key;
        command.modifiers = key.modifiers;
        // The lambda holds its own copy of the action, not a reference into `actions`, so the
        // command still works after that struct is gone.
        command.action = [action] {
            if (action)
                action();
        };
        if (key.when) {
            auto when = actions.*key.when;
            // A condition left empty in `actions` reads as false, not as true.
            command.when = [when] { return when && when(); };
        }
        if (key.release) {
            auto release = actions.*key.release;
            // Rows without a release member leave `released` empty.
            command.released = [release] {
                if (release)
                    release();
            };
        }
        commands.push_back(std::move(command));
    }
    return commands;
}

std::string desktopKeyShortcutForOutlet(const std::string& outlet)
{
    // Matches rows that list this interface outlet name.
    return shortcutsWhere([&](const DesktopKey& key) { return names(key.outlets, outlet); });
}

std::string desktopKeyShortcutForAction(const std::string& action)
{
    // Matches rows that list this action name, as a control's touch-up actions name it.
    return shortcutsWhere([&](const DesktopKey& key) { return names(key.actions, action); });
}

}
