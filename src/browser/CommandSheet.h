#pragma once

// CommandSheet: an action sheet whose buttons carry the command each one runs, so that a
// choice is known by what it does and never by its title or its place. It is the sheet's
// delegate: a choice reaches the handler it was made with, with the sheet and the button's
// index; commandAt tells the command of that button (nothing for a closing without one).
// CommandSheetActions (CommandSheetActions.cpp) runs the main screen's commands; what they
// need of the screen comes through CommandSheetHost.

#include "platform/ui/ActionSheet.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BodyDownload;
class InPageScripts;
struct PaneState;

namespace platform {
class Image;
}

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

// The link, its text and the picture under the hold a sheet was opened for.
struct SheetPressedElements {
    std::string href;
    std::string text;
    std::string imgSrc;
};

// What the sheets' commands ask of the screen around them.
class CommandSheetHost {
public:
    virtual ~CommandSheetHost() = default;

    virtual bool isPaintingSketch() const = 0;
    virtual bool isDeviceConnected() const = 0;
    virtual void noNetworkAlert() = 0;
    virtual void hideCortain() = 0;
    // The elements under the last hold on a page.
    virtual SheetPressedElements pressedElements() const = 0;
    // No link or picture sheet is up any more.
    virtual void sheetClosed() = 0;
    // A pop-up notification under the alert title.
    virtual void tell(const std::string& text, double seconds) = 0;

    // ---- The launcher ----
    // The icon whose deletion the sheet confirmed is deleted.
    virtual void deletePendingDocument() = 0;
    // Nothing when the launcher has no background view.
    virtual void setLauncherBackground(const std::shared_ptr<platform::Image>& picture) = 0;

    // ---- The panes ----
    virtual int currentPane() const = 0;
    virtual PaneState* pane(int number) = 0;
    virtual const InPageScripts& inPageScripts() const = 0;
    // The pane takes its shortening script's report once (PageCommandGate.h).
    virtual void awaitShortenedLink(int pane) = 0;
    // Saves the pane's page for later reading on a later turn of the run loop.
    virtual void saveReadLaterOfflineSoon(int pane) = 0;
    virtual void openURLInNewWindow(const std::string& url) = 0;
    virtual void facebookPostLink_textLink(const std::string& link, const std::string& text) = 0;
    virtual void emailLinkContextMenu_textLink(const std::string& link, const std::string& text) = 0;

    // ---- The open document ----
    virtual bool hasDocumentTextView() const = 0;
    virtual std::string documentText() const = 0;
    virtual bool isDocumentMaximized() const = 0;
    virtual void makeRemoteTTS_lang(const std::string& text, const std::string& language) = 0;
    virtual void emailScribel() = 0;
    virtual void previewHTMLScribel() = 0;
    virtual void maximizeMinimizeScribel() = 0;
    virtual void minimizeScribelToolbar() = 0;
};

// The commands of the main screen's sheets: the web link and picture sheet, the document
// options sheet and the icon delete confirmation. Each command says whether it first hides
// the curtain, whether it needs the network, and what it does. Picture commands act once
// the picture has arrived, bounded in time and size and only from web addresses; the
// feature holds the fetches, so one still under way when the screen goes does nothing.
class CommandSheetActions final : public std::enable_shared_from_this<CommandSheetActions> {
public:
    explicit CommandSheetActions(std::unique_ptr<CommandSheetHost> host);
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

    std::unique_ptr<CommandSheetHost> m_host;
    std::vector<std::shared_ptr<BodyDownload>> m_pictureFetches;
};
