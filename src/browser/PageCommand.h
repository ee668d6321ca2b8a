#pragma once

// The commands that the panes' own pages send by navigating to a command URL: the scheme
// word, an optional "//", the command word and its arguments, each introduced by "::".
// Command words are found anywhere in the URL text, in a fixed order, so that the longer
// "readerFinished=4" is tried before "readerFinished=1". The text comes from pages, so the
// reader checks every field it hands on: counts, pane numbers and links.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

enum class PageCommandKind {
    None,
    TopSites,
    TranslateWhenReady,
    ReaderFinished,
    MemoryMonitor,
    Talk,
    AvatarTalk,
    HideAvatar,
    ShowAvatar,
    PauseSpeech,
    ResumeSpeech,
    TranslationFinished,
    ShortenFinished,
    FeedItemDetail,
};

struct PageCommand {
    PageCommandKind kind { PageCommandKind::None };
    // "readerFinished=N" and "translationFinished=N": N, 1..6.
    int number { 0 };
    // Talk commands: the text and the reading language ("EnglishUs" or "EnglishGb");
    // no language when the command gives none.
    std::string text;
    std::optional<std::string> language;
    // "shortenFinished": the message text and the page's link, both as sent.
    std::string link;
    // "RSSitemDetail": the feed's pane (1..3) and the item's address.
    int feedPane { 0 };
    std::string itemURL;
    // False when the command word was found but its fields are not acceptable; such a
    // command does nothing.
    bool valid { true };
};

// The URL text split at every "::"; part 0 holds the scheme and the command word.
std::vector<std::string> commandParts(std::string_view urlText);

PageCommand parsePageCommand(std::string_view urlText);

// What processURL answers for the command.
bool pageCommandAnswer(PageCommandKind kind);

// The micro-blog's share page for a message and a link; empty when the message is empty.
// The message is cut to 115 characters, unescaped once and escaped again as a query value.
std::string microblogShareAddress(const std::string& message, const std::string& link);

}
