/*
 * For one pane, keeps the completion words its bundle scripts are awaited to report and the one
 * command URL the application is about to load itself, and decides from these whether a command is
 * taken. awaitCompletion adds a word, takeCompletion removes it when a matching script message
 * arrives, and takesNavigation matches and clears the expected own load. takesCommand chooses
 * between the two checks by the origin's route. Each allowance is therefore set up before its
 * command arrives and lets that command through once.
 */
#include "browser/PageCommandGate.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace browser {

// Numbered kinds build "word=N", so ReaderFinished with 4 gives "readerFinished=4"; kinds without
// a completion give "", which the callers treat as nothing to await or take.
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

void PageCommandGate::awaitCompletion(PageCommandKind kind, int number)
{
    std::string word = completionWord(kind, number);
    // Duplicates are not added, so awaiting the same completion twice still lets it through only
    // once.
    if (!word.empty() && std::find(m_awaitedCompletions.begin(), m_awaitedCompletions.end(), word) == m_awaitedCompletions.end())
        m_awaitedCompletions.push_back(std::move(word));
}

void PageCommandGate::expectOwnCommandLoad(const std::string& urlText)
{
    // Only one own load is remembered; a second call replaces the first.
    m_ownCommandLoad = urlText;
}

bool PageCommandGate::takeCompletion(PageCommandKind kind, int number)
{
    std::string word = completionWord(kind, number);
    auto awaited = std::find(m_awaitedCompletions.begin(), m_awaitedCompletions.end(), word);
    if (word.empty() || awaited == m_awaitedCompletions.end())
        return false;
    m_awaitedCompletions.erase(awaited);
    return true;
}

bool PageCommandGate::awaits(PageCommandKind kind) const
{
    // A kind that carries a number is awaited as "word=N", for any N.
    const std::string word = completionWord(kind, 0);
    // For example ReaderFinished gives "readerFinished=0" and the stem "readerFinished=", which
    // matches an awaited "readerFinished=4"; TranslateWhenReady gives "tsFinished", which must
    // match whole.
    const auto equals = word.find('=');
    const bool numbered = equals != std::string::npos;
    const std::string stem = numbered ? word.substr(0, equals + 1) : word;
    return !stem.empty() && std::any_of(m_awaitedCompletions.begin(), m_awaitedCompletions.end(), [&](const std::string& awaited) {
        return numbered ? awaited.starts_with(stem) : awaited == stem;
    });
}

bool PageCommandGate::takesNavigation(std::string_view urlText, const CommandOrigin& origin)
{
    // Navigations of a subframe are never taken.
    if (!origin.mainFrame)
        return false;
    // The match is on the exact text, and the expectation is used up, so the same URL arriving
    // again is refused.
    if (m_ownCommandLoad && *m_ownCommandLoad == urlText) {
        m_ownCommandLoad.reset();
        return true;
    }
    // Otherwise only a tapped link on the feed page whose text reads as a feed-item command is
    // taken; whether its fields are valid is left to processURL.
    return origin.onFeedPage && origin.linkClicked && parsePageCommand(urlText).kind == PageCommandKind::FeedItemDetail;
}

bool PageCommandGate::takesCommand(std::string_view urlText, const CommandOrigin& origin)
{
    bool taken = false;
    // On this route a message is taken only as an awaited completion, so a kind with no completion
    // word, such as Talk, is always refused here.
    if (origin.route == CommandRoute::ScriptMessage) {
        PageCommand command = parsePageCommand(urlText);
        taken = takeCompletion(command.kind, command.number);
    } else {
        taken = takesNavigation(urlText, origin);
    }
    if (!taken)
        platform::log("Refused a command URL that the pane did not ask for.");
    return taken;
}

}
