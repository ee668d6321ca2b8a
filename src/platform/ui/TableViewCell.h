#pragma once

// TableViewCell: one row of a table view. What a cell shows lives in its content view: a
// text label, a detail label and an image view placed by the cell's style, or any views a
// caller adds. Beside the content the cell keeps an accessory (a checkmark, a disclosure
// chevron, a detail disclosure button or a view of the caller's) and, while the table
// edits, an editing control on the left and a delete confirmation on the right.
//
// The table that shows a cell tells it where it stands (grouped or plain, first, middle or
// last of its section, its separator), which the renderer needs for the rounded group
// background and the separator lines; the cell itself never draws.

#include "platform/graphics/Color.h"
#include "platform/ui/Control.h"

#include <memory>
#include <string>

namespace platform {

class Button;
class ImageView;
class Label;
class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray };
enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewCellSeparatorStyle { None, SingleLine };
// Where a row stands in its section; a grouped table rounds the corners of the first and
// the last.
enum class TableViewCellPosition { Alone, First, Middle, Last };

// The round control at the left of a row while its table edits: a minus that turns to ask
// for the delete confirmation, or a plus that inserts.
class TableViewCellEditingControl : public Control {
public:
    explicit TableViewCellEditingControl(TableViewCellEditingStyle style);
    TableViewCellEditingStyle editingStyle() const { return m_style; }
    void setEditingStyle(TableViewCellEditingStyle style)
    {
        m_style = style;
        setNeedsDisplay();
    }
    // A delete control stands upright while its row offers the delete confirmation.
    bool isConfirming() const { return m_confirming; }
    void setConfirming(bool confirming)
    {
        m_confirming = confirming;
        setNeedsDisplay();
    }

    static constexpr double kSize = 29;

private:
    TableViewCellEditingStyle m_style;
    bool m_confirming { false };
};

class TableViewCell : public View {
public:
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
    static std::shared_ptr<TableViewCell> create(TableViewCellStyle style, std::string reuseIdentifier);

    TableViewCellStyle style() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    // Called when the table hands the cell out again; clears the selection and the
    // highlight and leaves the editing state.
    virtual void prepareForReuse();

    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    // Made on first use inside the content view. A cell of the default style has no
    // detail label and answers nothing.
    std::shared_ptr<Label> textLabel();
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // A view of the caller's in place of the accessory type.
    const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);
    // What shows on the right while the table edits.
    TableViewCellAccessoryType editingAccessoryType() const { return m_editingAccessoryType; }
    void setEditingAccessoryType(TableViewCellAccessoryType type);
    const std::shared_ptr<View>& editingAccessoryView() const { return m_editingAccessoryView; }
    void setEditingAccessoryView(std::shared_ptr<View> view);
    // The accessory type that shows now (by the editing state), when no view stands in
    // its place.
    TableViewCellAccessoryType shownAccessoryType() const;
    // Where a drawn accessory (checkmark, chevron) goes, in the cell's coordinates; empty
    // when none shows.
    Rect accessoryRect() const { return m_accessoryRect; }
    // The detail disclosure button while that accessory shows.
    const std::shared_ptr<Button>& accessoryButton() const { return m_accessoryButton; }

    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style)
    {
        m_selectionStyle = style;
        setNeedsDisplay();
    }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    // Whether the selection look shows: selected or highlighted with a selection style.
    bool showsSelection() const { return (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None; }

    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);
    // The editing style and indentation the table's delegate asked for this row.
    TableViewCellEditingStyle editingStyle() const { return m_editingStyle; }
    void setEditingStyle(TableViewCellEditingStyle style);
    bool shouldIndentWhileEditing() const { return m_shouldIndentWhileEditing; }
    void setShouldIndentWhileEditing(bool indent)
    {
        m_shouldIndentWhileEditing = indent;
        setNeedsLayout();
    }
    const std::shared_ptr<TableViewCellEditingControl>& editingControl() const { return m_editingControl; }
    // The delete confirmation button on the right, with the title the table gives.
    bool isShowingDeleteConfirmation() const { return m_deleteButton != nullptr; }
    void showDeleteConfirmation(const std::string& title);
    void hideDeleteConfirmation();
    const std::shared_ptr<Button>& deleteConfirmationButton() const { return m_deleteButton; }

    int indentationLevel() const { return m_indentationLevel; }
    void setIndentationLevel(int level)
    {
        m_indentationLevel = level;
        setNeedsLayout();
    }
    double indentationWidth() const { return m_indentationWidth; }
    void setIndentationWidth(double width)
    {
        m_indentationWidth = width;
        setNeedsLayout();
    }

    // Views behind the content: always, and while the selection look shows.
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    // Where the table shows the cell; set by the table.
    struct Placement {
        bool grouped { false };
        TableViewCellPosition position { TableViewCellPosition::Alone };
        TableViewCellSeparatorStyle separatorStyle { TableViewCellSeparatorStyle::SingleLine };
        Color separatorColor { Color::grey(0.88) };
    };
    const Placement& placement() const { return m_placement; }
    void setPlacement(const Placement& placement);
    std::shared_ptr<TableView> tableView() const { return m_tableView.lock(); }
    void setTableView(const std::shared_ptr<TableView>& table) { m_tableView = table; }

    void layoutSubviews() override;

    static constexpr double kMargin = 10;
    static constexpr double kEditingIndent = 32;
    static constexpr double kDrawnAccessoryWidth = 20;

protected:
    void didMoveToSuperview() override;

private:
    void attachContentView();
    void updateSelectionLook();
    void layoutContent(const Rect& content);
    std::shared_ptr<View> shownAccessoryView() const;
    void updateAccessoryButton();
    void updateEditingControl();

    TableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailTextLabel;
    std::shared_ptr<ImageView> m_imageView;
    TableViewCellAccessoryType m_accessoryType { TableViewCellAccessoryType::None };
    TableViewCellAccessoryType m_editingAccessoryType { TableViewCellAccessoryType::None };
    std::shared_ptr<View> m_accessoryView;
    std::shared_ptr<View> m_editingAccessoryView;
    std::shared_ptr<Button> m_accessoryButton;
    Rect m_accessoryRect;
    TableViewCellSelectionStyle m_selectionStyle { TableViewCellSelectionStyle::Blue };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_editing { false };
    TableViewCellEditingStyle m_editingStyle { TableViewCellEditingStyle::None };
    bool m_shouldIndentWhileEditing { true };
    std::shared_ptr<TableViewCellEditingControl> m_editingControl;
    std::shared_ptr<Button> m_deleteButton;
    int m_indentationLevel { 0 };
    double m_indentationWidth { 10 };
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_selectedBackgroundView;
    Placement m_placement;
    std::weak_ptr<TableView> m_tableView;
};

}
