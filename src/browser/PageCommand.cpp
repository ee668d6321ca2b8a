/*
 * Reads the command URLs that pane pages send into a PageCommand, and builds the share-page
 * address for a message. parsePageCommand scans kCommandTable in order for the first command word
 * found anywhere in the text and records its kind and number. For the talk, shortening and
 * feed-item kinds it then splits the text at "::" with commandParts and hands the parts to a
 * reader that checks the argument count and fields, clearing valid when they do not fit.
 * pageCommandAnswer maps each kind to the answer processURL returns.
 */
#include "browser/PageCommand.h"

#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"

#include <array>

using namespace platform;

namespace browser {

namespace {

// Settings key for the share page's host; microblogShareAddress falls back to a fixed default host
// when the setting is unset.
constexpr const char* kShareHostSetting = "browser.share_host";
// Limit on the message, counted in UTF-16 units by text::utf16Length; a longer message is cut to
// this many.
constexpr std::size_t kShareTextLimit = 115;

// One table row: the word to look for, the kind it yields, and the number copied into
// PageCommand::number (0 for kinds that carry none).
struct CommandWord {
    std::string_view word;
    PageCommandKind kind;
    int number;
};

// Tested in this order; the first word found anywhere in the text wins.
constexpr std::array<CommandWord, 23> kCommandTable { {
    { "TopSites", PageCommandKind::TopSites, 0 },
    { "tsFinished", PageCommandKind::TranslateWhenReady, 0 },
    { "readerFinished=4", PageCommandKind::ReaderFinished, 4 },
    { "readerFinished=5", PageCommandKind::ReaderFinished, 5 },
    { "readerFinished=6", PageCommandKind::ReaderFinished, 6 },
    { "readerFinished=1", PageCommandKind::ReaderFinished, 1 },
    { "readerFinished=2", PageCommandKind::ReaderFinished, 2 },
    { "readerFinished=3", PageCommandKind::ReaderFinished, 3 },
    { "kmemory", PageCommandKind::MemoryMonitor, 0 },
    { "ktalk::", PageCommandKind::Talk, 0 },
    { "kavatartalk::", PageCommandKind::AvatarTalk, 0 },
    { "khideavatar", PageCommandKind::HideAvatar, 0 },
    { "kshowavatar", PageCommandKind::ShowAvatar, 0 },
    { "kpausetts", PageCommandKind::PauseSpeech, 0 },
    { "kresumetts", PageCommandKind::ResumeSpeech, 0 },
    { "translationFinished=1", PageCommandKind::TranslationFinished, 1 },
    { "translationFinished=2", PageCommandKind::TranslationFinished, 2 },
    { "translationFinished=3", PageCommandKind::TranslationFinished, 3 },
    { "translationFinished=4", PageCommandKind::TranslationFinished, 4 },
    { "translationFinished=5", PageCommandKind::TranslationFinished, 5 },
    { "translationFinished=6", PageCommandKind::TranslationFinished, 6 },
    { "shortenFinished", PageCommandKind::ShortenFinished, 0 },
    { "RSSitemDetail", PageCommandKind::FeedItemDetail, 0 },
} };

bool isHttpAddress(const std::string& text)
{
    auto url = net::URL::parse(text);
    if (!url)
        return false;
    std::string scheme = text::toLowerASCII(url->scheme());
    return (scheme == "http" || scheme == "https") && !url->host().empty();
}

// The talk commands: the text, then an optional language; more arguments are refused.
void readTalk(PageCommand& command, const std::vector<std::string>& parts)
{
    // parts[0] holds the command word, so 2 parts mean text only and 3 mean text plus language;
    // for example "ktalk::hello::EnglishUs" gives text "hello" and language "EnglishUs".
    if (parts.size() < 2 || parts.size() > 3) {
        command.valid = false;
        return;
    }
    command.text = parts[1];
    // Any language word other than "EnglishUs" becomes "EnglishGb", so the field only ever holds
    // one of the two.
    if (parts.size() == 3)
        command.language = parts[2] == "EnglishUs" ? "EnglishUs" : "EnglishGb";
}

void readShorten(PageCommand& command, const std::vector<std::string>& parts)
{
    // The sharing code's own call sends three empty arguments ("shortenFinished::::::").
    if (parts.size() > 4) {
        command.valid = false;
        return;
    }
    // Missing parts read as empty, so a call with only the command word still passes with empty
    // text and link.
    command.text = parts.size() > 1 ? parts[1] : std::string();
    command.link = parts.size() > 2 ? parts[2] : std::string();
    // A fourth argument is accepted only when it is empty.
    if (parts.size() > 3 && !parts[3].empty())
        command.valid = false;
    // An empty link is allowed; a non-empty one must be an http or https address with a host.
    if (!command.link.empty() && !isHttpAddress(command.link))
        command.valid = false;
}

void readFeedItem(PageCommand& command, const std::vector<std::string>& parts)
{
    // "RSSitemDetail::link::<item>::browser::<pane>", nothing more, nothing less.
    command.valid = false;
    // valid was set to false just above, so every early return leaves the command refused; for
    // example five well-formed parts with pane "4" fail the pane check.
    if (parts.size() != 5 || parts[1] != "link" || parts[3] != "browser")
        return;
    if (parts[4] != "1" && parts[4] != "2" && parts[4] != "3")
        return;
    if (!isHttpAddress(parts[2]))
        return;
    command.itemURL = parts[2];
    // The pane check leaves a single digit 1..3, so subtracting '0' gives 1, 2 or 3.
    command.feedPane = parts[4][0] - '0';
    command.valid = true;
}

}

std::vector<std::string> commandParts(std::string_view urlText)
{
    return text::components(urlText, "::");
}

PageCommand parsePageCommand(std::string_view urlText)
{
    // Starts as kind None with valid true, so text containing no table word comes back as a valid
    // None command.
    PageCommand command;
    // Substring search anywhere in the text, and the first row wins: a URL containing both
    // "TopSites" and "kmemory" reads as TopSites.
    for (const auto& entry : kCommandTable) {
        if (urlText.find(entry.word) == std::string_view::npos)
            continue;
        command.kind = entry.kind;
        command.number = entry.number;
        break;
    }
    // Only these three kinds have their arguments checked; every other kind keeps valid true
    // whatever follows its word.
    switch (command.kind) {
    case PageCommandKind::Talk:
    case PageCommandKind::AvatarTalk:
        readTalk(command, commandParts(urlText));
        break;
    case PageCommandKind::ShortenFinished:
        readShorten(command, commandParts(urlText));
        break;
    case PageCommandKind::FeedItemDetail:
        readFeedItem(command, commandParts(urlText));
        break;
    default:
        break;
    }
    return command;
}

// None and the listed kinds answer true, so the load that carried them goes on; every other kind,
// such as ReaderFinished or Talk, answers false.
bool pageCommandAnswer(PageCommandKind kind)
{
    switch (kind) {
    case PageCommandKind::None:
    case PageCommandKind::TopSites:
    case PageCommandKind::HideAvatar:
    case PageCommandKind::ShowAvatar:
    case PageCommandKind::PauseSpeech:
    case PageCommandKind::ResumeSpeech:
    case PageCommandKind::ShortenFinished:
    case PageCommandKind::FeedItemDetail:
        return true;
    default:
        return false;
    }
}

std::string microblogShareAddress(const std::string& message, const std::string& link)
{
    // The message is cut with text::prefix only when it is longer than the limit; for example a
    // 200-unit message is cut to 115 units and a 40-unit one is kept whole.
    std::string cut = text::utf16Length(message) > kShareTextLimit ? text::prefix(message, kShareTextLimit) : message;
    // An empty message gives an empty address rather than a share page without text.
    if (cut.empty())
        return {};
    // Pages may send the text escaped already: undo that once so nothing is escaped twice.
    std::string plainText = platform::unescape(cut).value_or(cut);
    // The link is unescaped once in the same way; when unescape yields no value, the text is used
    // as sent.
    std::string plainLink = platform::unescape(link).value_or(link);
    // Both values are escaped as URL components before they are joined into the query, so an "&"
    // or "=" in the message cannot split it into other parameters.
    return "https://" + Settings::string(kShareHostSetting, "twitter.com") + "/share?url=" + platform::escapeComponent(plainLink)
        + "&text=" + platform::escapeComponent(plainText) + "&via=lumorande";
}

}
