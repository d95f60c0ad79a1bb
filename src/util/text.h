// Small text helpers shared by several areas.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varqesh {

// True when `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

// Removes every character with the Unicode White_Space property from both ends of a UTF-8 text.
// U+200C, U+200D and U+FEFF are not white space and stay.
std::string trim_unicode_whitespace(std::string_view s);

// An optional input text as it is stored: trimmed, and absent when nothing is left.
std::optional<std::string> normalize_optional_text(std::optional<std::string> value);

// How much of an input an error text quotes.
inline constexpr size_t kQuotedInputCharacters = 200;
// The mark after an input that an error text quotes only in part.
inline constexpr std::string_view kQuotedInputCut = "…";

// An input as an error text quotes it: the whole of it when it is at most kQuotedInputCharacters
// characters long (an ill-formed UTF-8 stretch counts as one), else its first
// kQuotedInputCharacters characters and kQuotedInputCut. A text of megabytes sent as a name or a
// type so never makes an error text of megabytes; no character is ever cut in two.
std::string quoted_input(std::string_view input);

// The key texts are compared by in a search, as the page's searchKey makes it: Persian
// (U+06F0-U+06F9) and Arabic-Indic (U+0660-U+0669) digits made Latin; the Arabic yeh, alef maksura
// and yeh with hamza (U+064A, U+0649, U+0626) made the Persian yeh (U+06CC) and the Arabic kaf
// (U+0643) the Persian kaf (U+06A9); the alef with hamza above or below and the alef wasla (U+0623,
// U+0625, U+0671) made the alef (U+0627), the waw with hamza (U+0624) the waw (U+0648) and the teh
// marbuta (U+0629) the heh (U+0647); the zero-width non-joiner (U+200C), the tatweel (U+0640), the
// vowel marks (U+064B-U+065F, U+0670) and the grouping marks of amounts (the Persian U+066C
// everywhere, the Latin comma between two digits of any of the three scripts) left out; then every
// character in its Unicode simple lower case (the C library's towlower in the C.UTF-8 locale; ASCII
// only should that locale be missing). A stretch that is not well-formed UTF-8 becomes U+FFFD. The
// key is made in the search of every row and is stored nowhere, so a change of it holds for every
// book at once.
std::string search_key(std::string_view text);
// The same key appended to `out`.
void append_search_key(std::string& out, std::string_view text);

// Orders two texts the way a Persian reader sorts a list, close to the page's Intl.Collator("fa"):
// blanks and punctuation first, then digits (of any script), then the Persian alphabet (the Arabic
// yeh and kaf as the Persian letters, the forms of alef together, "پ" after "ب", "گ" after "ک"),
// then Latin letters in any case, then everything else by code point; the zero-width non-joiner,
// direction marks, tatweel and vowel marks are passed over. With `numeric`, a run of digits counts
// by its value ("2" before "12"). Texts equal by these rules are ordered by their bytes, so only
// equal texts compare equal. Negative, 0 or positive as `a` sorts before, with or after `b`.
int compare_persian(std::string_view a, std::string_view b, bool numeric);

}  // namespace varqesh
