/*
 * Builds and lays out one table row: the text label, detail label and image view are made on first
 * use inside the content view, while the accessory button, editing control and delete button are
 * added to the cell itself. Each state setter goes through an update helper that creates or
 * removes the matching subview and then marks layout or display. layoutSubviews places the editing
 * control on the left and one right-side item, taken in priority order. The content view gets the
 * space between, and layoutContent places the labels by style. Taps on the cell's controls reach
 * the table through the cell's weak table pointer.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/graphics/Image.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewSlot.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr double kDeleteButtonHeight = 30;
// The detail disclosure button is made at this size and laid out at it again, so both uses depend
// on these two values.
constexpr double kDetailButtonWidth = 29;
constexpr double kDetailButtonHeight = 31;

// The cell's own controls find it as their superview when tapped, so they hold no
// reference to it.
template<typename Call>
void onTouchUpInside(Control& control, const char* name, Call call)
{
    control.addTarget(
        {}, name,
        [call](Control& sender) {
            // The cell is found as the sender's superview; a control that sits in any other view,
            // or in none, finds no cell and the tap is dropped.
            auto cell = std::dynamic_pointer_cast<TableViewCell>(sender.superview());
            if (!cell)
                return;
            // The table is held weakly, so once it is gone the tap does nothing.
            if (auto table = cell->tableView())
                call(*table, *cell);
        },
        ControlEventTouchUpInside);
}

}

// The control is a kSize square; the cell moves it in layoutSubviews but never resizes it.
TableViewCellEditingControl::TableViewCellEditingControl(TableViewCellEditingStyle style)
    : Control(Rect(0, 0, kSize, kSize)),
      m_style(style)
{
    setOpaque(false);
}

// The cell and its content view both start 320 wide at the table's default row height until the
// table or layout gives them a real frame.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, TableView::kDefaultRowHeight)),
      m_style(style),
      m_reuseIdentifier(std::move(reuseIdentifier)),
      m_contentView(View::create(Rect(0, 0, 320, TableView::kDefaultRowHeight)))
{
    setOpaque(false);
    m_contentView->setOpaque(false);
}

void TableViewCell::attachContentView()
{
    // A view cannot take subviews while it is being made; the content view joins the cell
    // when the cell joins a table, or at its first layout.
    if (m_contentView->superview())
        return;
    // The index keeps the content view above whichever background views exist. With both
    // backgrounds it goes at 2, with one at 1, and with none at 0.
    std::size_t index = (m_backgroundView ? 1 : 0) + (m_selectedBackgroundView ? 1 : 0);
    insertSubview(m_contentView, index);
}

void TableViewCell::didMoveToSuperview()
{
    attachContentView();
}

std::shared_ptr<TableViewCell> TableViewCell::create(TableViewCellStyle style, std::string reuseIdentifier)
{
    return std::make_shared<TableViewCell>(style, std::move(reuseIdentifier));
}

// Accessories, labels and editing style stay as they were; only the highlight, the selection and
// any delete confirmation are cleared.
void TableViewCell::prepareForReuse()
{
    setHighlighted(false);
    setSelected(false);
    hideDeleteConfirmation();
}

std::shared_ptr<Label> TableViewCell::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = Label::create();
        // Clearing the background keeps the label see-through over the cell's selection look.
        m_textLabel->setBackgroundColor(std::nullopt);
        m_textLabel->setHighlightedTextColor(Color::white());
        switch (m_style) {
        case TableViewCellStyle::Value2:
            m_textLabel->setFont(Font::boldSystemFont(12));
            m_textLabel->setTextColor(Color::rgb(0.32, 0.40, 0.57));
            m_textLabel->setTextAlignment(TextAlignment::Right);
            break;
        default:
            m_textLabel->setFont(Font::boldSystemFont(17));
            break;
        }
        m_contentView->addSubview(m_textLabel);
        // A label made while the cell is already selected or highlighted starts with the matching
        // highlighted look.
        updateSelectionLook();
        setNeedsLayout();
    }
    return m_textLabel;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel()
{
    // Default style never gets a detail label, so every call returns null there.
    if (m_style == TableViewCellStyle::Default)
        return nullptr;
    if (!m_detailTextLabel) {
        m_detailTextLabel = Label::create();
        m_detailTextLabel->setHighlightedTextColor(Color::white());
        switch (m_style) {
        case TableViewCellStyle::Subtitle:
            m_detailTextLabel->setFont(Font::systemFont(14));
            m_detailTextLabel->setTextColor(Color::grey(0.5));
            break;
        case TableViewCellStyle::Value1:
            m_detailTextLabel->setFont(Font::systemFont(17));
            m_detailTextLabel->setTextColor(Color::rgb(0.22, 0.33, 0.53));
            m_detailTextLabel->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Value2:
            m_detailTextLabel->setFont(Font::boldSystemFont(15));
            break;
        case TableViewCellStyle::Default:
            break;
        }
        m_contentView->addSubview(m_detailTextLabel);
        updateSelectionLook();
        setNeedsLayout();
    }
    return m_detailTextLabel;
}

std::shared_ptr<ImageView> TableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = ImageView::create();
        m_imageView->setContentMode(ContentMode::Center);
        // Index 0 puts the image behind any labels already in the content view.
        m_contentView->insertSubview(m_imageView, 0);
        updateSelectionLook();
        setNeedsLayout();
    }
    return m_imageView;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    m_accessoryType = type;
    updateAccessoryButton();
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    replaceViewInSlot(*this, m_accessoryView, std::move(view));
    // A caller's view suppresses the detail button and changes which accessory view is hidden, so
    // both must be recomputed.
    updateAccessoryButton();
    setNeedsLayout();
}

void TableViewCell::setEditingAccessoryType(TableViewCellAccessoryType type)
{
    m_editingAccessoryType = type;
    updateAccessoryButton();
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setEditingAccessoryView(std::shared_ptr<View> view)
{
    replaceViewInSlot(*this, m_editingAccessoryView, std::move(view));
    updateAccessoryButton();
    setNeedsLayout();
}

TableViewCellAccessoryType TableViewCell::shownAccessoryType() const
{
    // A caller's view or an open delete confirmation takes the accessory's place, so no drawn
    // accessory type is reported then.
    if (shownAccessoryView() || m_deleteButton)
        return TableViewCellAccessoryType::None;
    return m_editing ? m_editingAccessoryType : m_accessoryType;
}

std::shared_ptr<View> TableViewCell::shownAccessoryView() const
{
    return m_editing ? m_editingAccessoryView : m_accessoryView;
}

void TableViewCell::updateAccessoryButton()
{
    // This follows the same rule as shownAccessoryType: the button exists only when that rule
    // yields DetailDisclosureButton.
    bool wanted = !shownAccessoryView() && !m_deleteButton
        && (m_editing ? m_editingAccessoryType : m_accessoryType) == TableViewCellAccessoryType::DetailDisclosureButton;
    // Only the view that belongs to the current editing state stays visible; the other is hidden
    // but kept.
    if (m_accessoryView)
        m_accessoryView->setHidden(m_editing);
    if (m_editingAccessoryView)
        m_editingAccessoryView->setHidden(!m_editing);
    if (wanted && !m_accessoryButton) {
        m_accessoryButton = Button::create(ButtonType::DetailDisclosure, Rect(0, 0, kDetailButtonWidth, kDetailButtonHeight));
        onTouchUpInside(*m_accessoryButton,
            "accessoryButtonTapped:", [](TableView& table, TableViewCell& cell) { table.accessoryButtonTappedInCell(cell); });
        addSubview(m_accessoryButton);
    } else if (!wanted && m_accessoryButton) {
        m_accessoryButton->removeFromSuperview();
        m_accessoryButton.reset();
    }
}

// The animated flag is ignored, so the change takes effect at once.
void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateSelectionLook();
}

void TableViewCell::updateSelectionLook()
{
    bool shows = showsSelection();
    // Labels not yet made are skipped; textLabel and detailTextLabel apply the look when they
    // create them.
    for (auto& label : { m_textLabel, m_detailTextLabel }) {
        if (label)
            label->setHighlighted(shows);
    }
    if (m_imageView)
        m_imageView->setHighlighted(shows);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setHidden(!shows);
    setNeedsDisplay();
}

void TableViewCell::setEditing(bool editing, bool)
{
    // Repeated calls with the same state return early and leave controls and layout untouched.
    if (m_editing == editing)
        return;
    m_editing = editing;
    // The confirmation is removed first, so updateAccessoryButton below no longer sees a delete
    // button and can restore the accessory.
    if (!editing)
        hideDeleteConfirmation();
    updateEditingControl();
    updateAccessoryButton();
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setEditingStyle(TableViewCellEditingStyle style)
{
    m_editingStyle = style;
    updateEditingControl();
    setNeedsLayout();
}

void TableViewCell::updateEditingControl()
{
    // The control exists only while editing with a style other than None, so setting the style
    // outside editing makes nothing.
    bool wanted = m_editing && m_editingStyle != TableViewCellEditingStyle::None;
    if (wanted && !m_editingControl) {
        m_editingControl = std::make_shared<TableViewCellEditingControl>(m_editingStyle);
        onTouchUpInside(*m_editingControl,
            "editingControlTapped:", [](TableView& table, TableViewCell& cell) { table.editingControlTappedInCell(cell); });
        addSubview(m_editingControl);
    } else if (!wanted && m_editingControl) {
        m_editingControl->removeFromSuperview();
        m_editingControl.reset();
    }
    // A control that already exists picks up a changed style here.
    if (m_editingControl)
        m_editingControl->setEditingStyle(m_editingStyle);
}

void TableViewCell::showDeleteConfirmation(const std::string& title)
{
    // The button is made only once; later calls only change its title.
    if (!m_deleteButton) {
        m_deleteButton = Button::create(ButtonType::Custom);
        m_deleteButton->setBackgroundColor(Color::rgb(0.80, 0.10, 0.10));
        m_deleteButton->layer().setCornerRadius(5);
        m_deleteButton->titleLabel()->setTextColor(Color::white());
        onTouchUpInside(
            *m_deleteButton, "deleteConfirmed:", [](TableView& table, TableViewCell& cell) { table.deleteConfirmedInCell(cell); });
        addSubview(m_deleteButton);
    }
    m_deleteButton->setTitle(title, ControlStateNormal);
    if (m_editingControl)
        m_editingControl->setConfirming(true);
    // With the delete button present, this removes the detail button but also unhides one
    // accessory view, so both views are hidden again right after.
    updateAccessoryButton();
    for (auto& view : { m_accessoryView, m_editingAccessoryView }) {
        if (view)
            view->setHidden(true);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::hideDeleteConfirmation()
{
    // Without an open confirmation there is nothing to undo, and layout is not marked.
    if (!m_deleteButton)
        return;
    m_deleteButton->removeFromSuperview();
    m_deleteButton.reset();
    if (m_editingControl)
        m_editingControl->setConfirming(false);
    updateAccessoryButton();
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    // Index 0 keeps the background lowest, and the selected background goes just above it. That
    // matches the order attachContentView counts on.
    replaceViewInSlot(*this, m_backgroundView, std::move(view), 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    replaceViewInSlot(*this, m_selectedBackgroundView, std::move(view), m_backgroundView ? 1 : 0);
    // A new selected background must take the current visibility at once, or it would show on an
    // unselected cell.
    updateSelectionLook();
    setNeedsLayout();
}

void TableViewCell::setPlacement(const Placement& placement)
{
    m_placement = placement;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::layoutSubviews()
{
    // This attaches the content view here as well, for a cell that is laid out without ever
    // joining a superview.
    attachContentView();
    Rect b = bounds();
    bool lastOfGroup = m_placement.grouped
        && (m_placement.position == TableViewCellPosition::Last || m_placement.position == TableViewCellPosition::Alone);
    // The separator line is the cell's last point; the group's rounded edge draws its own.
    double separator = m_placement.separatorStyle != TableViewCellSeparatorStyle::None && !lastOfGroup ? 1 : 0;
    double height = std::max(0.0, b.height() - separator);
    // Backgrounds cover the full bounds, separator included.
    for (auto& view : { m_backgroundView, m_selectedBackgroundView }) {
        if (view)
            view->setFrame(Rect(0, 0, b.width(), b.height()));
    }

    // For example, level 2 at width 10 while editing with indentation gives 20 + 32 = 52.
    double left = m_indentationLevel * m_indentationWidth;
    if (m_editing && m_shouldIndentWhileEditing)
        left += kEditingIndent;
    if (m_editingControl) {
        double size = TableViewCellEditingControl::kSize;
        // The control sits 2 points into the space the editing indent opened. A left of 52 puts it
        // at x 22, and a height of 43 gives y round(14/2) = 7.
        m_editingControl->setFrame(Rect(std::max(0.0, left - kEditingIndent) + 2, std::round((height - size) / 2), size, size));
    }

    double right = b.width();
    m_accessoryRect = Rect();
    // Only one right-side item is placed: the delete button first, then a caller's view, then the
    // detail button, then a drawn accessory.
    if (m_deleteButton) {
        // The width is the title's measured width plus 20. On a 320-wide cell a 40-point title
        // gives width 60 at x 320 - 10 - 60 = 250.
        double width = measureText(m_deleteButton->currentTitle().value_or(""), m_deleteButton->titleLabel()->font()).width + 20;
        double x = right - kMargin - width;
        m_deleteButton->setFrame(Rect(x, std::round((height - kDeleteButtonHeight) / 2), width, kDeleteButtonHeight));
        right = x;
    } else if (auto view = shownAccessoryView()) {
        Size size = view->frame().size;
        double x = right - kMargin - size.width;
        view->setFrame(Rect(x, std::round((height - size.height) / 2), size.width, size.height));
        right = x;
    } else if (m_accessoryButton) {
        // The detail button uses only half the margin; on a 320-wide cell it lands at 320 - 5 - 29
        // = 286.
        double x = right - kMargin / 2 - kDetailButtonWidth;
        m_accessoryButton->setFrame(Rect(x, std::round((height - kDetailButtonHeight) / 2), kDetailButtonWidth, kDetailButtonHeight));
        right = x;
    } else if (shownAccessoryType() != TableViewCellAccessoryType::None) {
        double x = right - kMargin - kDrawnAccessoryWidth;
        // Nothing is drawn here; the rect is only recorded for the renderer, and it was reset to
        // empty above for every other case.
        m_accessoryRect = Rect(x, 0, kDrawnAccessoryWidth, height);
        right = x;
    }
    // The width is clamped, so accessories wider than the space left give an empty content view
    // rather than a negative one.
    m_contentView->setFrame(Rect(left, 0, std::max(0.0, right - left), height));
    layoutContent(m_contentView->bounds());
}

void TableViewCell::layoutContent(const Rect& content)
{
    double x = kMargin;
    double width = content.width();
    double height = content.height();
    if (m_imageView) {
        // The image size is capped at the content height both ways; with no image the size is zero
        // and x stays at the margin.
        Size size = m_imageView->image() ? m_imageView->image()->size() : Size {};
        size.width = std::min(size.width, height);
        size.height = std::min(size.height, height);
        m_imageView->setFrame(Rect(x, std::round((height - size.height) / 2), size.width, size.height));
        if (size.width > 0)
            x += size.width + kMargin;
    }
    // The space left runs from x to one margin short of the content's right edge, and never below
    // zero.
    double available = std::max(0.0, width - kMargin - x);
    // Line height is rounded up to whole points; a label not yet made counts as 0.
    auto textHeight = [](const std::shared_ptr<Label>& label) { return label ? std::ceil(label->font().lineHeight()) : 0.0; };

    switch (m_style) {
    case TableViewCellStyle::Default:
        // Default style gives the text label the full height, with no detail label to share it.
        if (m_textLabel)
            m_textLabel->setFrame(Rect(x, 0, available, height));
        break;
    case TableViewCellStyle::Subtitle: {
        // A detail label with empty text takes no height, so the title alone is centred. Heights
        // 21 and 17 in 43 points give y = round(2.5) = 3.
        bool hasDetail = m_detailTextLabel && !m_detailTextLabel->text().empty();
        double top = textHeight(m_textLabel);
        double bottom = hasDetail ? textHeight(m_detailTextLabel) : 0;
        double y = std::round((height - top - bottom) / 2);
        if (m_textLabel)
            m_textLabel->setFrame(Rect(x, y, available, top));
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame(Rect(x, y + top, available, bottom));
        break;
    }
    case TableViewCellStyle::Value1: {
        // The detail label takes its measured text width, capped at the space available,
        // right-aligned at one margin from the edge. The text label gets what is left less one
        // margin gap.
        double detailWidth
            = m_detailTextLabel ? std::min(available, measureText(m_detailTextLabel->text(), m_detailTextLabel->font()).width) : 0;
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame(Rect(width - kMargin - detailWidth, 0, detailWidth, height));
        if (m_textLabel)
            m_textLabel->setFrame(Rect(x, 0, std::max(0.0, available - detailWidth - kMargin), height));
        break;
    }
    case TableViewCellStyle::Value2: {
        // A short caption on the left, the value beside it.
        double caption = std::min(available, 67.0);
        if (m_textLabel)
            m_textLabel->setFrame(Rect(x, 0, caption, height));
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame(Rect(x + caption + 6, 0, std::max(0.0, available - caption - 6), height));
        break;
    }
    }
}

}
