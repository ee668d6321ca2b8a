#include "browser/PageCommandGate.h"

#include "mainscreen/LumorandeViewController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace browser {

std::string completionWord(PageCommandKind kind, int number)
{
    switch (kind) {
    case PageCommandKind::ReaderFinished:
        return platform::format("readerFinished=%d", number);
    case PageCommandKind::TranslationFinished:
        return platform::format("translationFinished=%d", number);
    case PageCommandKind::TranslateWhenReady:
        return "tsFinished";
    case PageCommandKind::ShortenFinished:
        return "shortenFinished";
    default:
        return {};
    }
}

void awaitCompletion(PaneState& pane, PageCommandKind kind, int number)
{
    std::string word = completionWord(kind, number);
    if (!word.empty() && std::find(pane.awaitedCompletions.begin(), pane.awaitedCompletions.end(), word) == pane.awaitedCompletions.end())
        pane.awaitedCompletions.push_back(std::move(word));
}

void expectOwnCommandLoad(PaneState& pane, const std::string& urlText)
{
    pane.ownCommandLoad = urlText;
}

namespace {

bool takesMessage(PaneState& pane, std::string_view urlText)
{
    PageCommand command = parsePageCommand(urlText);
    std::string word = completionWord(command.kind, command.number);
    auto awaited = std::find(pane.awaitedCompletions.begin(), pane.awaitedCompletions.end(), word);
    if (word.empty() || awaited == pane.awaitedCompletions.end())
        return false;
    pane.awaitedCompletions.erase(awaited);
    return true;
}

bool takesNavigation(PaneState& pane, std::string_view urlText, const CommandOrigin& origin)
{
    if (!origin.mainFrame)
        return false;
    if (pane.ownCommandLoad && *pane.ownCommandLoad == urlText) {
        pane.ownCommandLoad.reset();
        return true;
    }
    return origin.onFeedPage && origin.linkClicked && parsePageCommand(urlText).kind == PageCommandKind::FeedItemDetail;
}

}

bool takesCommand(PaneState& pane, std::string_view urlText, const CommandOrigin& origin)
{
    bool taken = origin.route == CommandRoute::ScriptMessage ? takesMessage(pane, urlText) : takesNavigation(pane, urlText, origin);
    if (!taken)
        platform::log("Refused a command URL that the pane did not ask for.");
    return taken;
}

}
