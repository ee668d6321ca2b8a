#pragma once

// Comment skipping and stepping back for the platform's text scanner, matching what
// CDataScanner offers over bytes, and the set of line-break characters both use to end a
// // comment. Errors are in kCDataScannerErrorDomain with the same codes and texts as the
// byte scanner's.
//
// The comment scanners pass over the scanner's characters to be skipped before the
// opening marker, as every scan does, but read the comment itself exactly: a line break
// ends a // comment even when the scanner would otherwise skip it.

#include "utilities/CDataScanner.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Scanner.h"

#include <cstddef>
#include <string>

// Line feed, carriage return, next line (U+0085), line and paragraph separators.
platform::CharacterSet linebreaksCharacterSet();

// The UTF-16 unit at the scan location (nothing skipped), or 0 at the end. The rest of the
// text is the scanner's own remainingString().
char16_t currentCharacter(const platform::Scanner& scanner);

// Moves the scan location back by `count` UTF-16 units. Stepping back past the start
// fails with "Backtracked too far." and leaves the location where it was.
bool backtrack(platform::Scanner& scanner, std::size_t count, platform::Error* error);

// A /* */ comment: false without a move when none starts here; false with an error, the
// location unchanged, when it is not closed or holds another "/*".
bool scanCStyleComment(platform::Scanner& scanner, std::string* intoComment, platform::Error* error);
// A // comment up to the end of its line, then the line breaks after it; false without a
// move when none starts here.
bool scanCPlusPlusStyleComment(platform::Scanner& scanner, std::string* intoComment);
