/*
 * Gives the platform's text scanner the comment scans and the step back of the byte scanner. Each
 * comment scan lets scanString skip the usual characters before the marker. An ExactReading then
 * turns skipping off until the function returns, so the comment's text and its ending line breaks
 * are read as they stand. Its destructor puts the old skip set back on every return path.
 */
#include "utilities/CDataScannerExtensions.h"

#include "platform/foundation/Text.h"

#include <optional>

using platform::CharacterSet;
using platform::Error;
using platform::Scanner;

namespace {

// Turns the scanner's skipping off while a comment is read, and back on afterwards.
class ExactReading {
public:
    // The skip set is saved before it is cleared, so the scanner's own setting comes back, even
    // when it had none.
    explicit ExactReading(Scanner& scanner) : m_scanner(scanner), m_skip(scanner.charactersToBeSkipped())
    {
        m_scanner.setCharactersToBeSkipped(std::nullopt);
    }
    ~ExactReading() { m_scanner.setCharactersToBeSkipped(std::move(m_skip)); }
    ExactReading(const ExactReading&) = delete;
    ExactReading& operator=(const ExactReading&) = delete;

private:
    Scanner& m_scanner;
    std::optional<CharacterSet> m_skip;
};

bool fail(Error* error, long code, const char* message, std::size_t location)
{
    if (error) {
        platform::Dictionary info;
        info[platform::kLocalizedDescriptionKey] = platform::Value(message);
        info["location"] = platform::Value(static_cast<long>(location));
        *error = Error(kCDataScannerErrorDomain, code, std::move(info));
    }
    return false;
}

}

CharacterSet linebreaksCharacterSet()
{
    return CharacterSet::fromCharacters("\n\r\u0085\u2028\u2029");
}

char16_t currentCharacter(const Scanner& scanner)
{
    return platform::text::characterAt(scanner.string(), scanner.scanLocation());
}

bool backtrack(Scanner& scanner, std::size_t count, Error* error)
{
    // Stepping back exactly to the start is allowed: count 5 at location 5 lands on 0, while count
    // 6 fails without a move.
    if (count > scanner.scanLocation())
        return fail(error, kCDataScannerBacktrackedTooFar, "Backtracked too far.", scanner.scanLocation());
    scanner.setScanLocation(scanner.scanLocation() - count);
    return true;
}

bool scanCStyleComment(Scanner& scanner, std::string* intoComment, Error* error)
{
    std::size_t start = scanner.scanLocation();
    if (!scanner.scanString("/*"))
        return false;
    // `start` may lie before skipped blanks, while the marker begins two units back from here. A
    // failure restores `start` but reports the marker's own location.
    std::size_t commentStart = scanner.scanLocation() - 2;
    ExactReading exact(scanner);
    auto failWith = [&](long code, const char* message) {
        scanner.setScanLocation(start);
        return fail(error, code, message, commentStart);
    };

    std::string comment;
    scanner.scanUpToString("*/", &comment);
    if (scanner.isAtEnd())
        return failWith(kCDataScannerCommentNotTerminated, "Started to scan a C style comment but it wasn't terminated.");
    if (comment.find("/*") != std::string::npos)
        return failWith(kCDataScannerCommentNested, "C style comments should not be nested.");
    // The search above stopped at "*/", so this holds; it guards the closing all the same.
    if (!scanner.scanString("*/"))
        return failWith(kCDataScannerCommentEndedBadly, "C style comment did not end correctly.");
    if (intoComment)
        *intoComment = std::move(comment);
    return true;
}

bool scanCPlusPlusStyleComment(Scanner& scanner, std::string* intoComment)
{
    if (!scanner.scanString("//"))
        return false;
    ExactReading exact(scanner);
    // Made once here and used by both reads below.
    CharacterSet linebreaks = linebreaksCharacterSet();
    std::string comment;
    scanner.scanUpToCharactersFromSet(linebreaks, &comment);
    // Passes over every following line break, so a run such as "\r\n" ends up behind the comment.
    scanner.scanCharactersFromSet(linebreaks);
    if (intoComment)
        *intoComment = std::move(comment);
    return true;
}
