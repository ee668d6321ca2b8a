/*
 * Mirrors the view model's visible alerts and action sheets as GTK panels: each alert becomes a
 * modal transient window, and each sheet becomes a popover parented to the stage and pointing at
 * its anchor. update() is the only way in. It closes panels whose model is gone or hidden, drops
 * their entries, then opens panels for newly visible models, so the shown list stays newest last.
 * Button clicks, window close, Escape and clicks outside a popover are turned into the model's
 * tapButton or tapOutside, each followed by the driver's notifyTurn.
 */
#include "platform/gtk/ModalPanels.h"

#include "platform/gtk/GObjectSupport.h"
#include "platform/gtk/PopoverPlacement.h"
#include "platform/gtk/RunLoopGLib.h"
#include "platform/gtk/SheetBackdropGtk.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform::gtk {

namespace {

// The title is escaped into the markup, so characters such as < or & in it show as written and are
// not read as tags.
GtkWidget* boldLabel(const std::string& text)
{
    GtkWidget* label = gtk_label_new(nullptr);
    char* markup = g_markup_printf_escaped("<b>%s</b>", text.c_str());
    gtk_label_set_markup(GTK_LABEL(label), markup);
    g_free(markup);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
    return label;
}

GtkWidget* plainLabel(const std::string& text)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
    return label;
}

}

struct ModalPanels::Impl {
    GtkWindow* parent;
    GtkWidget* stage;
    RunLoopGLib& driver;
    std::function<Rect(const Rect&)> toStage;

    // Holds either an alert or a sheet, never both, plus the panel made for it. Entries are owned
    // through unique_ptr, so the references to them captured by signal handlers stay valid when
    // the vector grows or erase_if shifts it.
    struct Shown {
        std::weak_ptr<AlertView> alert;
        std::weak_ptr<ActionSheet> sheet;
        GtkWidget* panel { nullptr };
        std::vector<SignalConnection> signals;
        // Set while the panel closes because of a click on one of its buttons.
        bool answered { false };
    };
    std::vector<std::unique_ptr<Shown>> shown;

    // Signals are cleared first, before popdown or destroy can emit closed or close-request, so
    // those handlers no longer fire for a panel being closed on purpose. Sheets are popovers
    // parented to the stage and must be unparented; alerts are top-level windows and are
    // destroyed. panel becomes null, which marks the entry for removal in update.
    void close(Shown& entry)
    {
        entry.signals.clear();
        if (entry.sheet.lock() || GTK_IS_POPOVER(entry.panel)) {
            gtk_popover_popdown(GTK_POPOVER(entry.panel));
            gtk_widget_unparent(entry.panel);
        } else {
            gtk_window_destroy(GTK_WINDOW(entry.panel));
        }
        entry.panel = nullptr;
    }

    // A vertical box of the buttons; a click taps the button with that index.
    GtkWidget* buttonBox(Shown& entry, const std::vector<std::string>& titles, GtkOrientation orientation, std::function<void(int)> tap)
    {
        GtkWidget* box = gtk_box_new(orientation, 6);
        // A horizontal row, used for alerts, sits at the end edge; a vertical column, used for
        // sheets, stretches its buttons to the full width.
        gtk_widget_set_halign(box, orientation == GTK_ORIENTATION_HORIZONTAL ? GTK_ALIGN_END : GTK_ALIGN_FILL);
        for (std::size_t i = 0; i < titles.size(); ++i) {
            GtkWidget* button = gtk_button_new_with_label(titles[i].c_str());
            gtk_box_append(GTK_BOX(box), button);
            const int index = int(i);
            // The entry outlives its signals: they are cleared when it closes.
            entry.signals.push_back(
                connectSignal(button, "clicked", std::function<void(GtkButton*)>([this, &entry, index, tap](GtkButton*) {
                    // answered is set before the tap, so if the sheet's popover closes after this
                    // click, its closed handler does not also report a tap outside.
                    entry.answered = true;
                    tap(index);
                    driver.notifyTurn();
                })));
        }
        return box;
    }

    void showAlert(const std::shared_ptr<AlertView>& alert)
    {
        auto entry = std::make_unique<Shown>();
        entry->alert = alert;
        // A screen reader reads an alert dialog out as it comes.
        GtkWidget* dialog = GTK_WIDGET(g_object_new(GTK_TYPE_WINDOW, "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT_DIALOG, nullptr));
        if (!alert->message().empty())
            gtk_accessible_update_property(GTK_ACCESSIBLE(dialog), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, alert->message().c_str(), -1);
        gtk_window_set_title(GTK_WINDOW(dialog), alert->title().c_str());
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
        // Without a cancel button the window offers no close control, because a close could not be
        // answered.
        gtk_window_set_deletable(GTK_WINDOW(dialog), alert->cancelButtonIndex() >= 0);
        GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_widget_set_margin_top(content, 18);
        gtk_widget_set_margin_bottom(content, 18);
        gtk_widget_set_margin_start(content, 18);
        gtk_widget_set_margin_end(content, 18);
        if (!alert->title().empty())
            gtk_box_append(GTK_BOX(content), boldLabel(alert->title()));
        if (!alert->message().empty())
            gtk_box_append(GTK_BOX(content), plainLabel(alert->message()));
        std::vector<std::string> titles;
        for (std::size_t i = 0; i < alert->numberOfButtons(); ++i)
            titles.push_back(alert->buttonTitleAtIndex(int(i)));
        std::weak_ptr<AlertView> weak = alert;
        GtkWidget* buttons = buttonBox(*entry, titles, GTK_ORIENTATION_HORIZONTAL, [weak](int index) {
            if (auto alert = weak.lock())
                alert->tapButton(index);
        });
        gtk_box_append(GTK_BOX(content), buttons);
        // The keyboard starts on the default button, the one that changes nothing where there
        // is one (as Escape does): a screen reader says it as the dialog comes.
        int preferred = std::max(0, alert->cancelButtonIndex());
        GtkWidget* answer = gtk_widget_get_first_child(buttons);
        while (answer && preferred-- > 0)
            answer = gtk_widget_get_next_sibling(answer);
        if (answer) {
            gtk_window_set_default_widget(GTK_WINDOW(dialog), answer);
            gtk_window_set_focus(GTK_WINDOW(dialog), answer);
        }
        gtk_window_set_child(GTK_WINDOW(dialog), content);
        Shown& shownEntry = *entry;
        // Closing the dialog's window is its cancel button.
        entry->signals.push_back(
            connectSignal(dialog, "close-request", std::function<gboolean(GtkWindow*)>([this, &shownEntry, weak](GtkWindow*) -> gboolean {
                if (auto alert = weak.lock(); alert && alert->cancelButtonIndex() >= 0) {
                    shownEntry.answered = true;
                    alert->tapButton(alert->cancelButtonIndex());
                    driver.notifyTurn();
                }
                // Returning TRUE always stops GTK from destroying the window itself. The dialog
                // only goes away when update finds the alert no longer visible. With no cancel
                // button, a close request does nothing.
                return TRUE;
            })));
        // Escape closes the dialog as its window's close does: its cancel button.
        GtkEventController* keys = gtk_shortcut_controller_new();
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
            gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)), gtk_named_action_new("window.close")));
        gtk_widget_add_controller(dialog, keys);
        entry->panel = dialog;
        shown.push_back(std::move(entry));
        gtk_window_present(GTK_WINDOW(dialog));
    }

    // A popover above its place is centred on it: near the stage's left or right edge it
    // would reach past the window, so it opens beside its place, toward the middle.
    void openInsideTheStage(GtkPopover* popover, GtkWidget* content, const Rect& anchor) const
    {
        // The popover's frame and arrow around its content.
        constexpr int kFrame = 24;
        int natural = 0;
        gtk_widget_measure(content, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
        const double half = natural / 2.0 + kFrame;
        const double stageWidth = gtk_widget_get_width(stage);
        // Worked example: content 200 wide gives half = 124. An anchor centred at x 80 gives 80 −
        // 124 < 0, so the popover opens to the right. On an 800-wide stage, an anchor centred at
        // 750 gives 874 > 800, so it opens to the left. Otherwise GTK's default position stays.
        // The width check skips the left case while the stage still measures 0.
        if (anchor.midX() - half < 0)
            gtk_popover_set_position(popover, GTK_POS_RIGHT);
        else if (stageWidth > 0 && anchor.midX() + half > stageWidth)
            gtk_popover_set_position(popover, GTK_POS_LEFT);
    }

    void showSheet(const std::shared_ptr<ActionSheet>& sheet)
    {
        auto entry = std::make_unique<Shown>();
        entry->sheet = sheet;
        GtkWidget* popover = gtk_popover_new();
        // Parenting to the stage puts the popover in the main window, with pointing-to coordinates
        // taken in the stage's space, which is why the anchor goes through toStage.
        gtk_widget_set_parent(popover, stage);
        GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        if (!sheet->title().empty())
            gtk_box_append(GTK_BOX(content), boldLabel(sheet->title()));
        std::vector<std::string> titles;
        for (std::size_t i = 0; i < sheet->numberOfButtons(); ++i)
            titles.push_back(sheet->buttonTitleAtIndex(int(i)));
        std::weak_ptr<ActionSheet> weak = sheet;
        gtk_box_append(GTK_BOX(content), buttonBox(*entry, titles, GTK_ORIENTATION_VERTICAL, [weak](int index) {
            if (auto sheet = weak.lock())
                sheet->tapButton(index);
        }));
        if (sheet->subviews().empty()) {
            gtk_popover_set_child(GTK_POPOVER(popover), content);
        } else {
            // The views the sheet holds lie under its title and buttons, as large as they.
            GtkWidget* layers = gtk_overlay_new();
            gtk_overlay_set_child(GTK_OVERLAY(layers), makeSheetBackdrop(sheet));
            gtk_overlay_add_overlay(GTK_OVERLAY(layers), content);
            // Measuring the overlay counts the content's size, so the popover is sized by its
            // title and buttons and the backdrop fills that area.
            gtk_overlay_set_measure_overlay(GTK_OVERLAY(layers), content, TRUE);
            gtk_popover_set_child(GTK_POPOVER(popover), layers);
        }
        const Rect anchor = toStage(sheet->anchorRect());
        // Width and height are at least 1, so an anchor that is a bare point, or thinner than a
        // pixel after truncation, still gives GTK a rectangle.
        GdkRectangle pointing { int(anchor.minX()), int(anchor.minY()), std::max(1, int(anchor.width())),
            std::max(1, int(anchor.height())) };
        gtk_popover_set_pointing_to(GTK_POPOVER(popover), &pointing);
        openInsideTheStage(GTK_POPOVER(popover), content, anchor);
        Shown& shownEntry = *entry;
        // Closed by a click elsewhere (not by one of its buttons): the tap outside.
        entry->signals.push_back(connectSignal(popover, "closed", std::function<void(GtkPopover*)>([this, &shownEntry, weak](GtkPopover*) {
            // A close that follows a button click is not a tap outside.
            if (shownEntry.answered)
                return;
            if (auto sheet = weak.lock()) {
                sheet->tapOutside();
                driver.notifyTurn();
            }
        })));
        entry->panel = popover;
        shown.push_back(std::move(entry));
        gtk_popover_popup(GTK_POPOVER(popover));
        // The side above is chosen from a guess at its frame; where it opened decides.
        keepPopoverInsideTheWindow(GTK_POPOVER(popover), stage);
    }

    void update()
    {
        // Panels whose alert or sheet is gone or no longer shown close.
        for (auto& entry : shown) {
            auto alert = entry->alert.lock();
            auto sheet = entry->sheet.lock();
            // An expired weak pointer locks to null and counts as not visible, so the panel of a
            // destroyed alert or sheet closes too.
            const bool visible = (alert && alert->isVisible()) || (sheet && sheet->isVisible());
            if (!visible && entry->panel)
                close(*entry);
        }
        // Only entries closed just above have a null panel, so every entry left in shown has its
        // panel.
        std::erase_if(shown, [](const auto& entry) { return !entry->panel; });
        // Models are matched by address. Since closed entries are already gone, a model that was
        // hidden and shown again in one update gets a fresh panel.
        auto isShown = [&](const void* model) {
            return std::any_of(shown.begin(), shown.end(),
                [&](const auto& entry) { return entry->alert.lock().get() == model || entry->sheet.lock().get() == model; });
        };
        // New alerts are opened before new sheets, and each is appended to shown, so shownPanels
        // lists them in this order.
        for (const auto& alert : AlertView::visibleAlerts()) {
            if (!isShown(alert.get()))
                showAlert(alert);
        }
        for (const auto& sheet : ActionSheet::visibleSheets()) {
            if (!isShown(sheet.get()))
                showSheet(sheet);
        }
    }
};

ModalPanels::ModalPanels(GtkWindow* parent, GtkWidget* stage, RunLoopGLib& driver, std::function<Rect(const Rect&)> toStage)
    : m_impl(std::make_unique<Impl>(Impl { parent, stage, driver, std::move(toStage), {} }))
{
}

// Closes every panel still up. Their signals are cleared first, so no taps reach the models during
// teardown.
ModalPanels::~ModalPanels()
{
    for (auto& entry : m_impl->shown) {
        if (entry->panel)
            m_impl->close(*entry);
    }
}

void ModalPanels::update()
{
    m_impl->update();
}

// Only alert dialogs are GtkWindows; sheet popovers leave the window usable.
bool ModalPanels::blocksWindow() const
{
    return std::any_of(
        m_impl->shown.begin(), m_impl->shown.end(), [](const auto& entry) { return entry->panel && GTK_IS_WINDOW(entry->panel); });
}

// One pointer per entry, in the order they were opened. After update none is null.
std::vector<GtkWidget*> ModalPanels::shownPanels() const
{
    std::vector<GtkWidget*> panels;
    for (const auto& entry : m_impl->shown)
        panels.push_back(entry->panel);
    return panels;
}

}
