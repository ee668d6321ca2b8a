#pragma once

// Which command URLs a pane takes. Any site can navigate to the command scheme, and so can
// any frame of a page, so a navigation alone proves nothing about who sent a command. A pane
// therefore takes a command only
//  - as a message of its web view's own script world, the channel of the bundle scripts that
//    neither the page's scripts nor its frames can reach, and only a completion the pane is
//    waiting for: it awaits "readerFinished=4" from the moment it asks the reader script to
//    clean with 4, and takes it once;
//  - or as a navigation of the pane's main frame that the application started itself (a
//    command typed into a pane's own address field), or a feed entry the person tapped on
//    the feed page the application built.
// Everything else is refused. Commands the sharing code calls processURL with directly do
// not pass here.

#include "browser/PageCommand.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

enum class CommandRoute { ScriptMessage, Navigation };

struct CommandOrigin {
    CommandRoute route { CommandRoute::Navigation };
    // The navigation is the pane's main frame's (a script message always is).
    bool mainFrame { true };
    bool linkClicked { false };
    // The pane shows the feed page the application built.
    bool onFeedPage { false };
};

// The word a completion is awaited under ("readerFinished=4", "tsFinished"), or "" for a
// command that is no completion of a bundle script.
std::string completionWord(PageCommandKind kind, int number = 0);

// One pane's gate: the completions its bundle scripts are to report, and a command URL the
// pane loads itself.
class PageCommandGate {
public:
    // From now on the pane takes this completion once, as a script message.
    void awaitCompletion(PageCommandKind kind, int number = 0);
    // The application is about to load this command URL into the pane itself.
    void expectOwnCommandLoad(const std::string& urlText);

    // Whether the pane takes the command; an awaited completion or own load it takes is used up.
    bool takesCommand(std::string_view urlText, const CommandOrigin& origin);
    // Uses up an awaited completion of this kind and number, if the pane waits for it.
    bool takeCompletion(PageCommandKind kind, int number = 0);

    // Whether a completion of this kind (any number) is awaited.
    bool awaits(PageCommandKind kind) const;
    bool awaitsAnything() const { return !m_awaitedCompletions.empty(); }

private:
    bool takesNavigation(std::string_view urlText, const CommandOrigin& origin);

    std::vector<std::string> m_awaitedCompletions;
    std::optional<std::string> m_ownCommandLoad;
};

}
