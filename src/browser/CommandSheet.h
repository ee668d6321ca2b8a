#pragma once

// CommandSheet: an action sheet whose buttons carry the command each one runs, so that a
// choice is known by what it does and never by its title or its place. It is the sheet's
// delegate: a choice reaches the handler it was made with, with the sheet and the button's
// index; commandAt tells the command of that button (nothing for a closing without one).
// CommandSheetActions (CommandSheetActions.cpp) runs the main screen's commands; what they
// need of the screen comes through the roles of CommandSheetRoles.h.

#include "browser/CommandSheetRoles.h"
#include "screen/ScreenDevice.h"
#include "screen/ScreenNotices.h"
#include "screen/ScreenPanes.h"

#include "platform/ui/ActionSheet.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BodyDownload;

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
    KeepLauncherIcon,
    DeleteDocument,
};

struct SheetRow {
    const char* title;
    SheetCommand command;
};

// What a hold on a page found under it.
struct HeldElements {
    bool link { false };
    bool picture { false };
    bool pdf { false };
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
// The sheet a hold opens: the link's rows, the picture's, then the PDF page's, for each
// found.
std::vector<SheetRow> forHold(HeldElements held);
// Its second row deletes the icon's record; `deleteTitle` names what kind it is.
inline std::vector<SheetRow> deleteConfirmation(const char* deleteTitle)
{
    return { { "CANCEL", SheetCommand::KeepLauncherIcon }, { deleteTitle, SheetCommand::DeleteDocument } };
}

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

// The commands of the main screen's sheets: the web link and picture sheet, the document
// options sheet and the icon delete confirmation. Each command says whether it first hides
// the curtain, whether it needs the network, and what it does. Picture commands act once
// the picture has arrived, bounded in time and size and only from web addresses; the
// feature holds the fetches, so one still under way when the screen goes does nothing.
class CommandSheetActions final : public std::enable_shared_from_this<CommandSheetActions> {
public:
    // `rolePlayer` keeps the object playing the roles alive as long as the commands.
    CommandSheetActions(ScreenPanes& panes, const ScreenDevice& device, ScreenNotices& notices, const CommandSheetRoles& roles,
        std::shared_ptr<void> rolePlayer = nullptr);
    ~CommandSheetActions();
    CommandSheetActions(const CommandSheetActions&) = delete;
    CommandSheetActions& operator=(const CommandSheetActions&) = delete;

    // The handler the screen's sheets are made with: their choices reach run() while the
    // feature is there.
    CommandSheet::Handler handler();
    // Runs the command of the chosen button; an index of no button only clears the sheet flag.
    void run(const CommandSheet& sheet, int index);

private:
    struct Action;
    using PictureUse = void (*)(CommandSheetActions&, const SheetPressedElements&, const std::shared_ptr<platform::Image>&);
    void withPicture(const SheetPressedElements& pressed, PictureUse use);
    void setWallpaper(const std::shared_ptr<platform::Image>& picture);
    void saveCurrentPageAsPDF();
    void leaveMaximizedDocument();
    void postLinkToMicroblog(const SheetPressedElements& pressed);
    void readDocument(const char* language);

    std::shared_ptr<void> m_rolePlayer;
    ScreenPanes& m_panes;
    const ScreenDevice& m_device;
    ScreenNotices& m_notices;
    CommandSheetRoles m_roles;
    std::vector<std::shared_ptr<BodyDownload>> m_pictureFetches;
};
