// The launcher as the delegate of its own text fields. The search field searches as the
// person types and takes a typed command to pane 1; an icon's name field renames the
// record on Return and gets the stored name back when left without it. On the tablet the
// panel rises with the keyboard for a name and goes back down after; the names of the
// most-visited and search results rows never edit, and the phone edits no names at all.

#include "mainscreen/Launcher.h"

#include "browser/BrowserRules.h"

#include "platform/foundation/Text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"

#include <utility>

using namespace platform;

namespace {

constexpr double kLauncherDownDelay = 0.1;

bool onTablet()
{
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

bool isIn(const TextField& field, const std::shared_ptr<ScrollView>& row)
{
    return row && field.isDescendantOfView(row.get());
}

template<typename T>
void showView(const std::shared_ptr<T>& view)
{
    if (view)
        view->setHidden(false);
}

}

std::shared_ptr<TextFieldDelegate> Launcher::fieldDelegate()
{
    // Shares the launcher's lifetime: the fields' weak reference ends with the launcher.
    return { m_lifetime, static_cast<TextFieldDelegate*>(this) };
}

void Launcher::connectSearchField()
{
    if (m_views.launcherURLSearchInput)
        m_views.launcherURLSearchInput->setDelegate(fieldDelegate());
}

bool Launcher::isIconName(const TextField& field) const
{
    for (const auto* row : { &m_views.scribelsScrollView, &m_views.bookmarksScrollView, &m_views.RSSScrollView,
             &m_views.readLaterScrollView, &m_views.topScrollView, &m_views.searchScrollView, &m_views.historyScrollView }) {
        if (isIn(field, *row))
            return true;
    }
    return false;
}

void Launcher::restoreAfterTyping()
{
    const int segment = m_views.launcherControl ? m_views.launcherControl->selectedSegmentIndex() : 0;
    const std::shared_ptr<ScrollView>* rows[]
        = { &m_views.bookmarksScrollView, &m_views.readLaterScrollView, &m_views.RSSScrollView, &m_views.topScrollView };
    if (segment >= 0 && segment < 4)
        showView(*rows[segment]);
    if (onTablet())
        showView(m_views.launcherURLSearchInput);
    showView(m_views.closeIcon);
    showView(m_views.resizeLauncherButton);
    showRowLabels(true);
    m_roles.window.launcherSetScreenTouchesEnabled(true, false);
}

void Launcher::showRowLabels(bool shown)
{
    for (const auto* label : { &m_views.editIconsLauncherHelp, &m_views.savedDocumentsLabel }) {
        if (*label)
            (*label)->setHidden(!shown);
    }
}

std::optional<bool> Launcher::textFieldShouldBeginEditing(TextField& field)
{
    if (isIn(field, m_views.topScrollView) || isIn(field, m_views.searchScrollView))
        return false;
    return onTablet() || isSearchField(field);
}

void Launcher::textFieldDidBeginEditing(TextField& field)
{
    // The search is the same on every device: its results row shows as typed.
    if (isSearchField(field)) {
        if (!m_typingInField && searchBeginsOnFocus())
            beginSearch();
        return;
    }
    if (!onTablet() || m_typingInField)
        return;
    m_typingInField = true;
    // The top-visits row's names never edit; the bookmarks and documents rows stay where
    // they are while the panel fills the screen.
    if (!isIconName(field) || isIn(field, m_views.topScrollView))
        return;
    const bool bigRow = isIn(field, m_views.bookmarksScrollView) || isIn(field, m_views.scribelsScrollView);
    if (!bigRow || !m_maximized)
        moveUpLauncherWithKeyboard();
}

std::optional<bool> Launcher::textField_shouldChangeCharactersInRange_replacementString(
    TextField& field, TextRange range, const std::string& replacement)
{
    searchFieldChanging(field, range, replacement);
    return true;
}

std::optional<bool> Launcher::textFieldShouldReturn(TextField& field)
{
    m_typingInField = false;
    m_returnKeyPressed = true;
    showRowLabels(true);
    m_roles.panes.launcherLeaveOfflinePage();
    const std::string typed = text::trimWhitespaceAndNewlines(field.text());
    field.setText(typed);

    if (browser::isSystemCommand(typed)) {
        if (isSearchField(field))
            m_roles.panes.launcherLoadTypedCommand(typed);
        return true;
    }
    if (isSearchField(field))
        return true;
    if (isIconName(field))
        renameIconFromField(field);
    m_typingInField = false;
    m_roles.window.launcherSetScreenTouchesEnabled(true, true);
    field.resignFirstResponder();
    return true;
}

std::optional<bool> Launcher::textFieldShouldEndEditing(TextField&)
{
    m_typingInField = false;
    showRowLabels(true);
    return true;
}

void Launcher::textFieldDidEndEditing(TextField& field)
{
    m_typingInField = false;
    const bool returned = std::exchange(m_returnKeyPressed, false);
    if (isSearchField(field)) {
        // The search ends with the panel back down, its rows shown again; it stays open.
        // Passing through the field with nothing typed moved nothing.
        if (m_views.noResultsLabel)
            m_views.noResultsLabel->setHidden(true);
        if (!m_searching)
            return;
        moveDownLauncherDimissKeyboard();
        restoreAfterTyping();
        return;
    }
    // A name left without Return gets its stored name back.
    const bool iconName = isIconName(field);
    if (iconName && !returned)
        restoreIconNames(field);
    if (iconName && onTablet()) {
        // Renamed or not, the panel goes back down once the keyboard is away, also for a
        // name in a row without a table of its own (the history), where restoring does
        // nothing.
        afterDelay(kLauncherDownDelay, "moveDownLauncherDimissKeyboard", &Launcher::moveDownLauncherDimissKeyboard);
    }
    restoreAfterTyping();
}

std::optional<bool> Launcher::textFieldShouldClear(TextField& field)
{
    if (isSearchField(field) && m_views.searchScrollView) {
        for (auto& icon : std::vector<std::shared_ptr<View>>(m_views.searchScrollView->subviews()))
            icon->removeFromSuperview();
    }
    return true;
}
