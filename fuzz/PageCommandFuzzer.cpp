// Command URLs sent by the panes' pages: whatever the text, a command handed on must hold
// only acceptable fields.

#include "FuzzInput.h"

#include "browser/PageCommand.h"
#include "platform/net/URL.h"

#include <cstdlib>

using browser::PageCommandKind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Both helper results are unused, and the answer is asked for even when the command is not
    // valid.
    browser::commandParts(text);
    auto command = browser::parsePageCommand(text);
    browser::pageCommandAnswer(command.kind);
    if (command.valid) {
        // A finished reader or translation command must carry a number from 1 to 6, so 0 or 7
        // aborts.
        if ((command.kind == PageCommandKind::ReaderFinished || command.kind == PageCommandKind::TranslationFinished)
            && (command.number < 1 || command.number > 6))
            std::abort();
        // A feed item detail needs pane 1 to 3 and an item URL that parses as an HTTP-family
        // address with a host.
        if (command.kind == PageCommandKind::FeedItemDetail) {
            auto item = platform::net::URL::parse(command.itemURL);
            if (command.feedPane < 1 || command.feedPane > 3 || !item || !item->isHTTPFamily() || item->host().empty())
                std::abort();
        }
    }
    // Built whether or not the command is valid, only for crashes.
    if (command.kind == PageCommandKind::ShortenFinished)
        browser::microblogShareAddress(command.text, command.link);
    return 0;
}
