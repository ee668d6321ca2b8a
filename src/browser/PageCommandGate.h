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

#include <string>
#include <string_view>

struct PaneState;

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

// From now on the pane takes this completion once, as a script message.
void awaitCompletion(PaneState& pane, PageCommandKind kind, int number = 0);
// The application is about to load this command URL into the pane itself.
void expectOwnCommandLoad(PaneState& pane, const std::string& urlText);

// Whether the pane takes the command; an awaited completion or own load it takes is used up.
bool takesCommand(PaneState& pane, std::string_view urlText, const CommandOrigin& origin);

}
