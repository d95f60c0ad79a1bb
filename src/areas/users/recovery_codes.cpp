// The recovery codes: making them, keeping their hashes, and spending one on a new password.
#include "areas/users/recovery_codes.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <optional>

#include "app/app.h"
#include "areas/auth/access_control.h"
#include "areas/auth/current_user.h"
#include "areas/auth/password_hash.h"
#include "areas/users/account_rules.h"
#include "areas/users/administrator.h"
#include "areas/users/users_rows.h"
#include "util/error.h"
#include "util/text.h"

namespace varqesh {

namespace {

// Makes recovery codes from random bytes, stores their hashes and later exchanges one for a new
// password. Issuing and spending meet in a single form, the 12 bare upper-case characters:
// store_recovery_codes hashes them before the dashes go in, and find_unspent_code hashes what
// normalize_recovery_code leaves of the typed text. The public bodies take the book's lock and run
// their checks, then write inside a transaction. A change to the alphabet, the code length or the
// normalising therefore has to suit both sides, or stored codes stop matching.
static_assert(kRecoveryCodeAlphabet.size() == 32, "a code character is the low five bits of a byte");

// The shown form: the 12 characters in groups of four joined by "-".
std::string shown_code(const std::string& characters) {
  return characters.substr(0, 4) + "-" + characters.substr(4, 4) + "-" + characters.substr(8, 4);
}

// The row of the unspent code of the user that `code` names. Reads only.
int64_t find_unspent_code(Connection& conn, int64_t user_id, const SecretText& code) {
  const std::string normalized = normalize_recovery_code(code.value);
  // The normalised text is pure ASCII, so its size in bytes is its number of characters.
  if (normalized.size() != kRecoveryCodeLength) throw AppError(kRecoveryCodeMalformedText);
  const std::string hash = sha256_hex(normalized);
  for (const RecoveryCodeRow& row : query_unspent_recovery_codes(conn, user_id)) {
    if (row.code_hash == hash) return row.id;
  }
  throw AppError(kRecoveryCodeRefusedText);
}

}  // namespace

std::string recovery_code_from_bytes(std::span<const uint8_t> bytes) {
  std::string code;
  code.reserve(bytes.size());
  // Masking with 31 gives an index from 0 to 31: byte 42 becomes 10, the character "L". As 256 is
  // a multiple of 32, each character answers to exactly eight byte values.
  for (uint8_t b : bytes) code += kRecoveryCodeAlphabet[b & 31];
  return code;
}

std::string normalize_recovery_code(std::string_view code) {
  // The search key has every Persian and Arabic-Indic digit made Latin and the letters lower-cased,
  // so a code typed on a Persian keyboard, or copied from a page that shows Persian digits, reads
  // as the code it shows.
  std::string out;
  // The typed text "abcd-efgh-jk23" comes out as "ABCDEFGHJK23". Letters and digits outside the
  // code alphabet, such as "O" or "0", are kept, so they count towards the length and then match
  // no hash.
  for (char c : search_key(code)) {
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (c >= '0' && c <= '9') {
      out += c;
    }
  }
  return out;
}

std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  // EVP_Digest returns 1 on success and sets the size, 32 bytes for SHA-256; the rest of the
  // larger buffer is not read.
  if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
    throw AppError("SHA-256 is not available");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // The high four bits go first, so byte 0xA7 is written "a7".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::vector<std::string> store_recovery_codes(Connection& conn, int64_t user_id) {
  // One draw covers the whole set, 10 times 12 or 120 bytes. Code i takes the 12 bytes from i * 12
  // on, so the code at index 2 is made of bytes 24 to 35.
  std::array<uint8_t, kRecoveryCodesPerSet * kRecoveryCodeLength> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    throw AppError("the system's random source gave no recovery codes");
  }
  std::vector<std::string> codes;
  Transaction tx(conn);
  // Deleting inside the transaction that inserts the new hashes means a failed insert also brings
  // the old set back.
  conn.execute("DELETE FROM admin_recovery_codes WHERE user_id = ?1", {user_id});
  for (size_t i = 0; i < kRecoveryCodesPerSet; ++i) {
    const std::string characters = recovery_code_from_bytes(
        std::span<const uint8_t>(random).subspan(i * kRecoveryCodeLength, kRecoveryCodeLength));
    conn.execute("INSERT INTO admin_recovery_codes (user_id, code_hash) VALUES (?1, ?2)",
                 {user_id, sha256_hex(characters)});
    codes.push_back(shown_code(characters));
  }
  tx.commit();
  return codes;
}

AdminRecoveryCodesInfo count_unused_recovery_codes(AppHandle& app) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  require_user_management(conn);
  ensure_admin_grants(conn);
  AdminRecoveryCodesInfo info;
  info.unused_count = count_unspent_recovery_codes(conn, find_admin_user_id(conn));
  info.has_codes = info.unused_count > 0;
  return info;
}

std::vector<std::string> issue_admin_recovery_codes(AppHandle& app, Channel channel) {
  if (channel == Channel::Lan) throw AppError(kIssueLocalOnlyText);
  auto db = app.lock_db();
  Connection& conn = db.conn();
  require_user_management(conn);
  ensure_admin_grants(conn);
  const std::optional<int64_t> current = current_user_context();
  // The asker needs only to be an administrator, whereas the codes go to the user named "admin",
  // which may be a different account.
  if (!current || !is_admin_user(conn, *current)) throw AppError(kOnlyAdminIssuesCodesText);
  return store_recovery_codes(conn, find_admin_user_id(conn));
}

void reset_admin_password(AppHandle& app, const SecretText& recovery_code, const std::string& new_password) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  ensure_admin_grants(conn);
  const int64_t admin = find_admin_user_id(conn);
  const int64_t code_row = find_unspent_code(conn, admin, recovery_code);
  // Hashing waits until the code has matched, and runs before the transaction opens, so a failure
  // here has nothing to undo.
  const std::string hash = hash_password(new_password);
  Transaction tx(conn);
  conn.execute("UPDATE admin_recovery_codes SET used_at = datetime('now') WHERE id = ?1 AND used_at IS NULL",
               {code_row});
  conn.execute("UPDATE users SET password_hash = ?1, is_active = 1 WHERE id = ?2", {hash, admin});
  tx.commit();
}

void reset_admin_password_with_recovery_code(AppHandle& app, const SecretText& recovery_code,
                                             const SecretText& new_password) {
  check_new_password(new_password);
  // The trimmed text is what gets hashed: a new password typed as " abcd " is stored as "abcd".
  reset_admin_password(app, recovery_code, trim_unicode_whitespace(new_password.value));
}

}  // namespace varqesh
