/*
 * Builds action sheets from rows that pair a title with a command, and maps a pressed button back
 * to its command. forHold joins the fixed row tables for whatever a hold found. create makes the
 * sheet with the CommandSheet as its delegate and adds one button per row. commandAt relies on
 * button index and row index being the same, and each click goes to the handler the sheet was made
 * with.
 */
#include "browser/CommandSheet.h"

#include <iterator>

using namespace platform;

std::vector<SheetRow> sheetrows::forHold(HeldElements held)
{
    std::vector<SheetRow> rows;
    if (held.link)
        rows.insert(rows.end(), std::begin(kLink), std::end(kLink));
    if (held.picture)
        rows.insert(rows.end(), std::begin(kPicture), std::end(kPicture));
    if (held.pdf)
        rows.insert(rows.end(), std::begin(kPDF), std::end(kPDF));
    return rows;
}

std::shared_ptr<CommandSheet> CommandSheet::create(std::vector<SheetRow> rows, Handler handler)
{
    std::shared_ptr<CommandSheet> made(new CommandSheet(std::move(rows), std::move(handler)));
    made->m_sheet = ActionSheet::create("", made);
    // Buttons are added in row order, so button i runs row i's command.
    for (const auto& row : made->m_rows)
        made->m_sheet->addButtonWithTitle(row.title);
    return made;
}

CommandSheet::CommandSheet(std::vector<SheetRow> rows, Handler handler) : m_rows(std::move(rows)), m_handler(std::move(handler))
{
}

std::optional<SheetCommand> CommandSheet::commandAt(int index) const
{
    // An index outside the rows (a negative one, or a closing button past them) has no command.
    if (index < 0 || static_cast<std::size_t>(index) >= m_rows.size())
        return std::nullopt;
    return m_rows[static_cast<std::size_t>(index)].command;
}

void CommandSheet::actionSheet_clickedButtonAtIndex(ActionSheet&, int index)
{
    // A sheet made without a handler ignores every click.
    if (m_handler)
        m_handler(*this, index);
}
