// The normal forms of telephone numbers that the load, the scan's matching
// and the bulletins compare.
#ifndef TARNWIK_CALLERID_PHONE_NUMBERS_H_
#define TARNWIK_CALLERID_PHONE_NUMBERS_H_

#include <string>
#include <string_view>

namespace tarnwik {

// SplitList of `text` at `separator` into four emptied slots, the first three
// joined with nothing between them: runs of separators count as one, leading
// and trailing ones vanish, a fourth piece and what follows are dropped.
std::string JoinFirstPieces(std::string_view text, char separator);

// The normal form of a user-file telephone number: blanks, then dashes, taken
// out by JoinFirstPieces ("301 555 0123" and "301-555-0123" give "3015550123").
std::string NormalizeUserPhone(std::string_view text);

// The normal form of a caller-ID number and of the columns the bulletin rules
// compare: JoinFirstPieces(TrimBlanks(text), '-'), dashes removed from up to
// three groups, a fourth group dropped.
std::string NormalizeCidNumber(std::string_view text);

}  // namespace tarnwik

#endif  // TARNWIK_CALLERID_PHONE_NUMBERS_H_
