#pragma once

// CommandSheet: an action sheet whose buttons carry the command each one runs, so that a
// choice is known by what it does and never by its title or its place. It is the sheet's
// delegate: a choice reaches the handler it was made with, with the sheet and the button's
// index; commandAt tells the command of that button (nothing for a closing without one).

#include "platform/ui/ActionSheet.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class SheetCommand {
    // The web link and picture sheet.
    SavePicture,
    CopyPicture,
    LauncherWallpaper,
    OpenInNewWindow,
    OpenInSystemBrowser,
    SavePDF,
    PostLinkToMicroblog,
    ShareLinkToSocialNetwork,
    MailLink,
    CopyLink,
    // The document options sheet.
    MailDocument,
    WebPreview,
    ReadDocumentInAmericanEnglish,
    ReadDocumentInBritishEnglish,
    CopyDocument,
    ToggleFullScreen,
    MinimizeDocument,
    // The launcher icon's delete confirmation.
    DeleteDocument,
};

struct SheetRow {
    const char* title;
    SheetCommand command;
};

// The rows of the main screen's sheets, in the order they show.
namespace sheetrows {

inline constexpr SheetRow kLink[] {
    { "Open in New Window", SheetCommand::OpenInNewWindow },
    { "Open in Safari", SheetCommand::OpenInSystemBrowser },
    { "Post Link to Twitter", SheetCommand::PostLinkToMicroblog },
    { "Share Link to Facebook", SheetCommand::ShareLinkToSocialNetwork },
    { "Send Link by email", SheetCommand::MailLink },
    { "Copy Link", SheetCommand::CopyLink },
};
inline constexpr SheetRow kPicture[] {
    { "Save Picture in Photos", SheetCommand::SavePicture },
    { "Lumorande Wallpaper", SheetCommand::LauncherWallpaper },
    { "Copy Picture", SheetCommand::CopyPicture },
};
inline constexpr SheetRow kPDF[] {
    { "Save PDF Document", SheetCommand::SavePDF },
};
inline constexpr SheetRow kDocumentOptions[] {
    { "Send Scribel by email", SheetCommand::MailDocument },
    { "Web Preview", SheetCommand::WebPreview },
    { "Susan", SheetCommand::ReadDocumentInAmericanEnglish },
    { "Kate", SheetCommand::ReadDocumentInBritishEnglish },
    { "Copy Scribel", SheetCommand::CopyDocument },
    { "Toggle Full Screen", SheetCommand::ToggleFullScreen },
    { "Minimize Scribel", SheetCommand::MinimizeDocument },
};

}

class CommandSheet final : public platform::ActionSheetDelegate, public std::enable_shared_from_this<CommandSheet> {
public:
    using Handler = std::function<void(const CommandSheet&, int index)>;

    // An untitled sheet with a button for each row, in order.
    static std::shared_ptr<CommandSheet> create(std::vector<SheetRow> rows, Handler handler);

    const std::shared_ptr<platform::ActionSheet>& sheet() const { return m_sheet; }
    std::optional<SheetCommand> commandAt(int index) const;

    void actionSheet_clickedButtonAtIndex(platform::ActionSheet&, int index) override;

private:
    CommandSheet(std::vector<SheetRow> rows, Handler handler);

    std::vector<SheetRow> m_rows;
    Handler m_handler;
    std::shared_ptr<platform::ActionSheet> m_sheet;
};
