// Text helpers: UTF-8 checking and trimming by the Unicode White_Space property, the search key and
// the Persian sorting order, over the UTF-8 scanner of util/utf8.h.
#include "util/text.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <iterator>

#include "util/utf8.h"

namespace varqesh {

namespace {

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Made once and kept for the life of the program; towlower_l only reads it.
locale_t lower_case_locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

char32_t simple_lower(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + ('a' - 'A');
  if (cp < 0x80) return cp;
  // Scripts without case, the Persian text of the book among them: Hebrew and Arabic up to Myanmar,
  // the general punctuation (the zero-width non-joiner) and the Arabic presentation forms.
  if ((cp >= 0x0590 && cp < 0x10A0) || (cp >= 0x2000 && cp < 0x2070) || (cp >= 0xFB50 && cp < 0xFF00)) return cp;
  const locale_t locale = lower_case_locale();
  if (locale == static_cast<locale_t>(0)) return cp;
  const wint_t lower = towlower_l(static_cast<wint_t>(cp), locale);
  // A mapping is always to another valid character; anything else is left as it is.
  return lower > 0x10FFFF || (lower >= 0xD800 && lower <= 0xDFFF) ? cp : static_cast<char32_t>(lower);
}

}  // namespace

std::string quoted_input(std::string_view input) {
  size_t end = 0;
  for (size_t characters = 0; end < input.size(); ++characters) {
    if (characters == kQuotedInputCharacters) {
      std::string out(input.substr(0, end));
      out += kQuotedInputCut;
      return out;
    }
    end += scan_utf8(input, end).length;
  }
  return std::string(input);
}

std::string search_key(std::string_view text) {
  std::string out;
  append_search_key(out, text);
  return out;
}

namespace {

// Whether a digit of the Latin, Persian (U+06F0-U+06F9) or Arabic-Indic (U+0660-U+0669) script
// begins at `i`.
bool text_digit_at(std::string_view text, size_t i) {
  if (i >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte >= '0' && byte <= '9') return true;
  if (i + 1 >= text.size()) return false;
  const auto next = static_cast<unsigned char>(text[i + 1]);
  return (byte == 0xDB && next >= 0xB0 && next <= 0xB9) || (byte == 0xD9 && next >= 0xA0 && next <= 0xA9);
}

// Whether such a digit ends just before `i`.
bool text_digit_before(std::string_view text, size_t i) {
  return (i >= 1 && text_digit_at(text, i - 1) && static_cast<unsigned char>(text[i - 1]) < 0x80) ||
         (i >= 2 && text_digit_at(text, i - 2) && static_cast<unsigned char>(text[i - 2]) >= 0x80);
}

// What the key holds in place of a character of the Arabic block (U+0600-U+06FF), or none when it
// keeps the character: the Persian and Arabic-Indic digits made Latin; the yeh of Arabic keyboards,
// the alef maksura and the yeh with hamza made the Persian yeh, the Arabic kaf the Persian kaf; the
// alef with hamza above or below and the alef wasla made the plain alef, the waw with hamza the
// waw, the teh marbuta the heh; the tatweel, the short vowels and other marks above or below a
// letter (U+064B-U+065F), the superscript alef and the Persian grouping mark left out. So "تأمین"
// and "تامین" are one key, and "۳۰۰٬۰۰۰" is "300000".
std::optional<std::string_view> arabic_block_key(char32_t cp) {
  static constexpr std::string_view kLatinDigits = "0123456789";
  if (cp >= 0x06F0 && cp <= 0x06F9) return kLatinDigits.substr(cp - 0x06F0, 1);
  if (cp >= 0x0660 && cp <= 0x0669) return kLatinDigits.substr(cp - 0x0660, 1);
  if ((cp >= 0x064B && cp <= 0x065F) || cp == 0x0670 || cp == 0x0640 || cp == 0x066C) return std::string_view();
  switch (cp) {
    case 0x0623:          // alef with hamza above
    case 0x0625:          // alef with hamza below
    case 0x0671:          // alef wasla
      return "\xD8\xA7";  // alef
    case 0x0624:          // waw with hamza above
      return "\xD9\x88";  // waw
    case 0x0626:          // yeh with hamza above
    case 0x0649:          // alef maksura
    case 0x064A:          // Arabic yeh
      return "\xDB\x8C";  // Persian yeh
    case 0x0629:          // teh marbuta
      return "\xD9\x87";  // heh
    case 0x0643:          // Arabic kaf
      return "\xDA\xA9";  // Persian kaf
    default:
      return std::nullopt;
  }
}

// The characters of the Arabic block that arabic_block_key changes, one bit each by the second
// byte's low six bits, under each lead byte from D8 to DB. Most of the block's characters are copied
// as they are, and pass with this one test instead of a look-up.
constexpr uint64_t changed_bits(unsigned first, unsigned last) {
  uint64_t bits = 0;
  for (unsigned low = first; low <= last; ++low) bits |= uint64_t{1} << low;
  return bits;
}
constexpr uint64_t kChangedUnderLead[4] = {
    // D8: the alefs and waw and yeh with hamza (U+0623-U+0626), the teh marbuta (U+0629).
    changed_bits(0x23, 0x26) | changed_bits(0x29, 0x29),
    // D9: the tatweel (U+0640), the kaf (U+0643), the alef maksura and yeh (U+0649, U+064A), the
    // marks (U+064B-U+065F), the Arabic-Indic digits (U+0660-U+0669), the grouping mark (U+066C), the
    // superscript alef and the alef wasla (U+0670, U+0671).
    changed_bits(0x00, 0x00) | changed_bits(0x03, 0x03) | changed_bits(0x09, 0x29) | changed_bits(0x2C, 0x2C) |
        changed_bits(0x30, 0x31),
    // DA: none.
    0,
    // DB: the Persian digits (U+06F0-U+06F9).
    changed_bits(0x30, 0x39),
};

}  // namespace

// The key is mostly the text itself: the stretches that need no change (lower-case Latin, digits,
// punctuation, most Persian letters) are copied whole, and only what changes is written piece by
// piece, in one pass and without a string made for any character. The grouping marks of amounts
// are left out: the Persian one (U+066C) everywhere, the Latin comma between two digits, so that
// "۳۰۰٬۰۰۰" and "300,000" are both the key "300000".
void append_search_key(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  size_t kept = 0;  // where the stretch not yet copied begins
  // Copies the stretch up to `end`, then `replacement` in place of text[end, next).
  auto replace = [&](size_t end, size_t next, std::string_view replacement) {
    out.append(text.data() + kept, end - kept);
    out.append(replacement);
    kept = next;
  };
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte >= 'A' && byte <= 'Z') {
        const char lower = static_cast<char>(byte + ('a' - 'A'));
        replace(i, i + 1, std::string_view(&lower, 1));
      } else if (byte == ',' && text_digit_before(text, i) && text_digit_at(text, i + 1)) {
        replace(i, i + 1, "");
      }
      ++i;
      continue;
    }
    // The Arabic block (lead bytes D8-DB) holds the book's Persian text. It has no case; what the
    // key changes in it is arabic_block_key's.
    if (byte >= 0xD8 && byte <= 0xDB && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0xBF) {
        if ((kChangedUnderLead[byte - 0xD8] >> (next & 0x3F) & 1) != 0) {
          const char32_t cp = (static_cast<char32_t>(byte & 0x1F) << 6) | (next & 0x3F);
          if (const auto key = arabic_block_key(cp)) replace(i, i + 2, *key);
        }
        i += 2;
        continue;
      }
    }
    const Utf8Scan scan = scan_utf8(text, i);
    if (!scan.well_formed) {
      replace(i, i + scan.length, "\xEF\xBF\xBD");
    } else if (scan.code_point == 0x200C) {
      // The zero-width non-joiner: "شرکت‌ها" and "شرکتها" are one word to the reader.
      replace(i, i + scan.length, "");
    } else if (const char32_t lower = simple_lower(scan.code_point); lower != scan.code_point) {
      replace(i, i + scan.length, "");
      append_utf8(out, lower);
    }
    i += scan.length;
  }
  out.append(text.data() + kept, text.size() - kept);
}

namespace {

// The Persian alphabet in its order; the letters on one line sort as one.
constexpr const char32_t* kPersianAlphabet[] = {
    U"\u0621\u0622\u0627\u0623\u0625\u0671",  // hamza, alef with madda, alef, with hamza, wasla
    U"\u0628",
    U"\u067E",
    U"\u062A\u0629",
    U"\u062B",
    U"\u062C",
    U"\u0686",
    U"\u062D",
    U"\u062E",
    U"\u062F",
    U"\u0630",
    U"\u0631",
    U"\u0632",
    U"\u0698",
    U"\u0633",
    U"\u0634",
    U"\u0635",
    U"\u0636",
    U"\u0637",
    U"\u0638",
    U"\u0639",
    U"\u063A",
    U"\u0641",
    U"\u0642",
    U"\u06A9\u0643",
    U"\u06AF",
    U"\u0644",
    U"\u0645",
    U"\u0646",
    U"\u0648\u0624",
    U"\u0647\u06C0\u06D5",
    U"\u06CC\u064A\u0649\u0626",
};

bool passed_over(char32_t cp) {
  return cp == 0x200C || cp == 0x200D || cp == 0x200E || cp == 0x200F || cp == 0x0640 ||
         (cp >= 0x064B && cp <= 0x065F) || cp == 0x0670;
}

// A character's digit value, or -1.
int digit_value(char32_t cp) {
  if (cp >= '0' && cp <= '9') return static_cast<int>(cp - '0');
  if (cp >= 0x06F0 && cp <= 0x06F9) return static_cast<int>(cp - 0x06F0);
  if (cp >= 0x0660 && cp <= 0x0669) return static_cast<int>(cp - 0x0660);
  return -1;
}

// Where a character sorts: its group first (0 blanks and punctuation, 1 digits, 2 Persian letters,
// 3 Latin letters, 4 anything else), then its place in the group.
uint64_t sort_weight(char32_t cp) {
  constexpr uint64_t kGroup = uint64_t{1} << 32;
  if (const int d = digit_value(cp); d >= 0) return kGroup + static_cast<uint64_t>(d);
  if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
  if (cp >= 'a' && cp <= 'z') return 3 * kGroup + (cp - 'a');
  if (cp >= 0x0600 && cp <= 0x06FF) {
    for (size_t rank = 0; rank < std::size(kPersianAlphabet); ++rank) {
      for (const char32_t* c = kPersianAlphabet[rank]; *c; ++c) {
        if (*c == cp) return 2 * kGroup + rank;
      }
    }
  }
  if (cp < 0x80) return cp;
  if (is_white_space(cp) || (cp >= 0x2010 && cp <= 0x2027) || cp == 0x060C || cp == 0x061B || cp == 0x061F ||
      cp == 0x066B || cp == 0x066C || cp == 0x00AB || cp == 0x00BB)
    return 0x80 + cp % 0x10000;
  return 4 * kGroup + cp;
}

// Reads a text character by character, passing over what does not count in the order.
class SortReader {
 public:
  explicit SortReader(std::string_view text) : text_(text) { skip(); }
  bool done() const { return at_ >= text_.size(); }
  char32_t peek() const { return current_; }
  void next() {
    at_ += length_;
    skip();
  }

 private:
  void skip() {
    while (at_ < text_.size()) {
      const Utf8Scan scan = scan_utf8(text_, at_);
      length_ = scan.length;
      current_ = scan.well_formed ? scan.code_point : 0xFFFD;
      if (!passed_over(current_)) return;
      at_ += length_;
    }
  }
  std::string_view text_;
  size_t at_ = 0;
  size_t length_ = 0;
  char32_t current_ = 0;
};

// A run of digits from the reader's place, as its value's digits without leading zeros.
std::string digit_run(SortReader& r) {
  std::string digits;
  while (!r.done() && digit_value(r.peek()) >= 0) {
    const char d = static_cast<char>('0' + digit_value(r.peek()));
    if (!(digits.empty() && d == '0')) digits += d;
    r.next();
  }
  return digits;
}

}  // namespace

int compare_persian(std::string_view a, std::string_view b, bool numeric) {
  SortReader x(a);
  SortReader y(b);
  while (!x.done() && !y.done()) {
    if (numeric && digit_value(x.peek()) >= 0 && digit_value(y.peek()) >= 0) {
      const std::string dx = digit_run(x);
      const std::string dy = digit_run(y);
      if (dx.size() != dy.size()) return dx.size() < dy.size() ? -1 : 1;
      if (const int c = dx.compare(dy); c != 0) return c < 0 ? -1 : 1;
      continue;
    }
    const uint64_t wx = sort_weight(x.peek());
    const uint64_t wy = sort_weight(y.peek());
    if (wx != wy) return wx < wy ? -1 : 1;
    x.next();
    y.next();
  }
  if (x.done() != y.done()) return x.done() ? -1 : 1;
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    // A byte below 0x80 is a character of its own: most texts are mostly such bytes.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Scan scan = scan_utf8(s, i);
    if (!scan.well_formed) return false;
    i += scan.length;
  }
  return true;
}

std::string trim_unicode_whitespace(std::string_view s) {
  size_t begin = 0;
  size_t end = s.size();
  // From the front: skip white space characters.
  while (begin < end) {
    const Utf8Scan scan = scan_utf8(s, begin);
    if (!scan.well_formed || !is_white_space(scan.code_point)) break;
    begin += scan.length;
  }
  // From the back: find the start of the last character and test it.
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const Utf8Scan scan = scan_utf8(s, start);
    if (!scan.well_formed || start + scan.length != end || !is_white_space(scan.code_point)) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

std::optional<std::string> normalize_optional_text(std::optional<std::string> value) {
  if (!value) return std::nullopt;
  std::string trimmed = trim_unicode_whitespace(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace varqesh
