// The name and password rules of the accounts.
#include "areas/users/account_rules.h"

#include <optional>

#include "areas/auth/access_control.h"
#include "areas/auth/current_user.h"
#include "util/error.h"
#include "util/text.h"
#include "util/utf8.h"

namespace varqesh {

namespace {

// Characters, counting an ill-formed stretch as one.
size_t character_count(std::string_view s) {
  size_t count = 0;
  // Each step skips a whole scanned character, so three two-byte letters count as 3, not 6; a
  // scanned length of 0 would never end the loop.
  for (size_t i = 0; i < s.size(); i += scan_utf8(s, i).length) ++count;
  return count;
}

// Bytes outside A to Z come back unchanged, whatever the locale, so multi-byte characters stay
// intact.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string checked_username(std::string_view username) {
  std::string name = trim_unicode_whitespace(username);
  if (name.empty()) throw AppError(kBlankUsernameText);
  return name;
}

void check_new_password(const SecretText& password) {
  // Blanks at the ends do not count: "  abc  " has 3 characters and is refused, though it is 7
  // long.
  if (character_count(trim_unicode_whitespace(password.value)) < kMinPasswordCharacters) {
    throw AppError(kPasswordTooShortText);
  }
}

bool is_admin_username(std::string_view trimmed_name) {
  constexpr std::string_view kAdmin = "admin";
  // Equal lengths keep the index below within both texts; an untrimmed " admin" already fails
  // here, 6 against 5.
  if (trimmed_name.size() != kAdmin.size()) return false;
  for (size_t i = 0; i < kAdmin.size(); ++i) {
    if (ascii_lower(trimmed_name[i]) != kAdmin[i]) return false;
  }
  return true;
}

void check_admin_name_allowed(Connection& conn, std::string_view trimmed_name) {
  if (!is_admin_username(trimmed_name)) return;
  const std::optional<int64_t> current = current_user_context();
  // Having no current user is refused too, and testing that first keeps the empty optional from
  // being read.
  if (!current || !is_admin_user(conn, *current)) throw AppError(kAdminNameReservedText);
}

}  // namespace varqesh
