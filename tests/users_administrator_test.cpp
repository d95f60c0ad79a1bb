// The administrator user: its bootstrap on a fresh and on an older book, the default-password
// check on both channels, and the recovery codes from their format to their one use, with an
// injected failure inside the issue, the reset and the bootstrap.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/book.h"
#include "areas/auth/current_user.h"
#include "areas/auth/password_hash.h"
#include "areas/users/administrator.h"
#include "areas/users/recovery_codes.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"
#include "support/users.h"

namespace varqesh {
namespace {

using testing::add_user_row;
using testing::kAdminRole;
using testing::kCashierRole;
using testing::refusal;
using testing::without_zwnj;

const std::string kShortPassword = refusal("رمز عبور باید حداقل ۴ کاراکتر باشد");
const std::string kNoAdminUser = refusal("کاربر مدیر (admin) یافت نشد");
// The first text is for a code of the wrong length once normalised. The second is for one of the
// right length that matches no unspent code, and it does not tell whether the code was spent,
// replaced or never issued.
const std::string kCodeMalformed = refusal("کد بازیابی نامعتبر است");
const std::string kCodeRefused = refusal("کد بازیابی نامعتبر یا قبلاً استفاده شده است");

// Starts from a book without accounts, so each test adds the ones it needs; bootstrapping depends
// on that emptiness. The helpers wrap the commands and return their reply text, except issue(),
// which parses it.
class AdministratorTest : public testing::UsersBookTest {
 protected:
  // Here the password is a top-level argument, not part of a "payload". The reply "null" does not
  // tell whether an account was made, so tests look at the table as well.
  std::string bootstrap(const std::string& password) { return run("bootstrap_admin", {{"password", password}}); }
  std::string info() { return run("get_admin_recovery_codes_info"); }
  // Returns the codes as shown to the user. A refusal is recorded with ADD_FAILURE, because
  // gtest's ASSERT macros cannot be used in a function that returns a value, and the result is
  // then empty. Check the size before indexing it.
  std::vector<std::string> issue() {
    const std::string answer = run("generate_admin_recovery_codes");
    if (answer.rfind("error", 0) == 0) ADD_FAILURE() << answer;
    return answer.rfind("error", 0) == 0 ? std::vector<std::string>{}
                                         : Json::parse(answer).get<std::vector<std::string>>();
  }
  std::string reset(const std::string& code, const std::string& new_password) {
    return run("reset_admin_password_with_recovery_code",
               {{"payload", {{"recovery_code", code}, {"new_password", new_password}}}});
  }
  // Finds the user by trimmed, lower-cased name, so it also works when the stored name is written
  // " Admin".
  std::string admin_hash() {
    return conn().query_row("SELECT password_hash FROM users WHERE lower(trim(username)) = 'admin'", {},
                            [](const Row& r) { return r.text(0); });
  }
  // Calls the function directly in order to choose the channel.
  bool default_on(Channel channel) { return admin_password_is_default(app_, channel); }
};

TEST_F(AdministratorTest, BootstrapOnAFreshBookMakesTheAdministrator) {
  EXPECT_EQ(bootstrap("  "), kShortPassword);
  EXPECT_EQ(bootstrap("abc"), kShortPassword);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
  EXPECT_EQ(bootstrap("first secret"), "null");
  // Joining with || gives NULL as soon as one part is NULL, so this also shows that the display
  // name and the flag were filled in.
  EXPECT_EQ(conn().query_row("SELECT username || '|' || full_name || '|' || is_active FROM users", {},
                             [](const Row& r) { return r.text(0); }),
            "admin|مدیر سیستم|1");
  // count() serves here to read one integer: the role id of the new account, not a number of rows.
  EXPECT_EQ(count("SELECT role_id FROM user_roles WHERE user_id = 1"), kAdminRole);
  EXPECT_TRUE(verify_password("first secret", admin_hash()));
  EXPECT_EQ(run("login", {{"payload", {{"username", "admin"}, {"password", "first secret"}}}}).find("error"),
            std::string::npos);

  // Once any account exists it writes nothing, and answers the same.
  const std::string before = accounts_dump();
  // An account now exists, so this second password is dropped without a word; the unchanged dump
  // below is what shows it.
  EXPECT_EQ(bootstrap("second secret"), "null");
  EXPECT_EQ(bootstrap("123"), kShortPassword) << "the length rule holds whatever the book holds";
  EXPECT_EQ(accounts_dump(), before);
}

TEST_F(AdministratorTest, BootstrapWritesNothingBesideAnyAccount) {
  // An inactive account that is not the administrator user is enough.
  add_user_row(conn(), "clerk", {kCashierRole}, /*is_active=*/false);
  const std::string before = accounts_dump();
  EXPECT_EQ(bootstrap("a fine secret"), "null");
  EXPECT_EQ(accounts_dump(), before);
  // Bootstrapping signs nobody in. This book has no administrator user either, and the sign-in
  // refusal comes ahead of the one for that.
  EXPECT_EQ(run("get_admin_recovery_codes_info"), refusal("لطفاً ابتدا وارد شوید"));
}

TEST_F(AdministratorTest, AFailedBootstrapLeavesNoAccountWithoutItsRole) {
  conn().execute_batch(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON user_roles BEGIN SELECT RAISE(ABORT, 'injected'); END;");
  // The user row goes in before its role. If it stayed behind after this failure, the book would
  // no longer be empty, later bootstraps would write nothing, and it would be left without an
  // administrator. The retry below proves that the book is still open to one.
  EXPECT_EQ(bootstrap("first secret"), refusal("injected"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
  conn().execute_batch("DROP TRIGGER refuse");
  EXPECT_EQ(bootstrap("first secret"), "null");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_roles WHERE role_id = 1"), 1);
}

TEST_F(AdministratorTest, TheDefaultPasswordIsOnlyRecognised) {
  EXPECT_FALSE(default_on(Channel::Desktop)) << "no administrator user";
  // The blank and the capital in the name do not hide the account: the administrator user is
  // matched by its trimmed, lower-cased name.
  const int64_t admin = add_user_row(conn(), " Admin", {kAdminRole}, true, hash_password(kDefaultAdminPassword));
  EXPECT_EQ(run("is_admin_password_default"), "true");
  conn().execute("UPDATE users SET is_active = 0 WHERE id = ?1", {admin});
  EXPECT_TRUE(default_on(Channel::Desktop)) << "the active flag plays no part";
  // A valid hash of another password gives false, and so does the malformed text set next, which
  // must not raise an error.
  conn().execute("UPDATE users SET password_hash = ?1 WHERE id = ?2", {testing::known_password_hash(), admin});
  EXPECT_FALSE(default_on(Channel::Desktop));
  conn().execute("UPDATE users SET password_hash = 'abc' WHERE id = ?1", {admin});
  EXPECT_FALSE(default_on(Channel::Desktop)) << "a stored text that is no PHC string";

  // Over the LAN the question needs user management.
  conn().execute("UPDATE users SET password_hash = ?1 WHERE id = ?2", {hash_password(kDefaultAdminPassword), admin});
  const int64_t clerk = add_user_row(conn(), "clerk", {kCashierRole});
  // Over the LAN a refusal arrives as a thrown error, so its text is caught and compared directly
  // instead of through refusal(). The desktop calls above needed nobody signed in.
  EXPECT_EQ(testing::error_text_of([&] { default_on(Channel::Lan); }), without_zwnj("لطفاً ابتدا وارد شوید"));
  act_as(clerk);
  EXPECT_EQ(testing::error_text_of([&] { default_on(Channel::Lan); }), without_zwnj("دسترسی مدیریت کاربران ندارید"));
  act_as(admin);
  EXPECT_TRUE(default_on(Channel::Lan));

  // A setting of that name replaces the built-in value.
  conn().execute("INSERT INTO settings (key, value) VALUES (?1, '908')", {kDefaultAdminPasswordSetting});
  // The stored hash is still that of the built-in password, so false shows that the setting takes
  // its place and is not tried beside it.
  EXPECT_FALSE(default_on(Channel::Desktop));
  conn().execute("UPDATE users SET password_hash = ?1 WHERE id = ?2", {hash_password("908"), admin});
  EXPECT_TRUE(default_on(Channel::Desktop));
}

// Uses no fixture, because the old tables must be on disk before the application opens the book.
// Both books answer the bootstrap alike; the account, its role and its hash then show whether it
// wrote anything.
TEST(AdministratorOlderBook, BootstrapAndTheDefaultCheckOnABookOfAnEarlierEdition) {
  // The accounts tables as an earlier edition left them: other role titles, an administrator with
  // blanks and a capital in its name and no role, no recovery codes table.
  struct Book {
    const char* what;
    const char* users;
    // Also decides the default-password check: where the bootstrap writes nothing the old default
    // password stays in force, and where it writes the new one replaces it.
    bool bootstrap_writes;
  };
  const Book books[] = {
      {"with its administrator", "INSERT INTO users (username, password_hash) VALUES (' Admin ', '%HASH%');", false},
      {"without any account", "", true},
  };
  for (const Book& b : books) {
    // A new home for each book keeps one from seeing the other's file. It is declared before the
    // handle, so it is destroyed after it.
    testing::TempHome home;
    AppHandle app;
    // SQLite creates a missing database file but not its directory.
    std::filesystem::create_directories(home.app_dir());
    {
      // The inner block closes this connection before the application opens the same file.
      Connection old((home.app_dir() / "varqesh.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      std::string users = b.users;
      const std::string hash = hash_password(kDefaultAdminPassword);
      // The marker %HASH% is six characters long, hence the 6. The book without accounts has no
      // marker, so find() returns npos and its text stays as it is.
      if (const size_t at = users.find("%HASH%"); at != std::string::npos) users.replace(at, 6, hash);
      old.execute_batch(
          "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE NOT NULL, full_name TEXT,"
          " password_hash TEXT NOT NULL, is_active INTEGER DEFAULT 1, created_at TEXT DEFAULT CURRENT_TIMESTAMP);"
          "CREATE TABLE roles (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, title TEXT NOT NULL);"
          "INSERT INTO roles VALUES (1, 'admin', 'Administrator'), (2, 'sales_operator', 'فروشنده');" +
          users);
    }
    install_database_state(app);
    set_local_user(std::nullopt);
    const Reply reply = run_command_blocking(app, "bootstrap_admin", {{"password", "a fine secret"}});
    EXPECT_TRUE(reply.ok && reply.value.is_null()) << b.what << ": " << reply.error;
    // With its administrator the book still holds the default password, so true is expected; the
    // book without accounts has just been given another one, so false.
    EXPECT_EQ(admin_password_is_default(app, Channel::Desktop), !b.bootstrap_writes) << b.what;
    Connection& conn = app.lock_db().conn();
    EXPECT_EQ(conn.query_integer("SELECT COUNT(*) FROM users"), 1) << b.what;
    EXPECT_EQ(conn.query_integer("SELECT COUNT(*) FROM user_roles WHERE role_id = 1"), b.bootstrap_writes ? 1 : 0)
        << b.what << ": the bootstrap runs no grants batch";
    const std::string hash =
        conn.query_row("SELECT password_hash FROM users", {}, [](const Row& r) { return r.text(0); });
    EXPECT_EQ(verify_password("a fine secret", hash), b.bootstrap_writes) << b.what;
    EXPECT_EQ(without_zwnj(
                  conn.query_row("SELECT title FROM roles WHERE id = 2", {}, [](const Row& r) { return r.text(0); })),
              "تنخواهگردان")
        << b.what << ": the book was opened through the whole opening sequence";
  }
}

TEST(RecoveryCodeForm, CharactersNormalisationAndHash) {
  const std::array<uint8_t, 6> bytes = {0, 31, 32, 255, 8, 14};
  EXPECT_EQ(recovery_code_from_bytes(bytes), "A9A9JQ");
  // Letters are raised to capitals, and hyphens, blanks and tabs dropped. The result has 14
  // characters, so normalising does not enforce the length of a code; the reset does that.
  EXPECT_EQ(normalize_recovery_code("ab2c-DE9f gh\tjk-mn"), "AB2CDE9FGHJKMN");
  EXPECT_EQ(normalize_recovery_code("ABCD-۲۳۴۵-EFGH"), "ABCD2345EFGH") << "Persian digits read as Latin";
  EXPECT_EQ(normalize_recovery_code("ab‏-٢٣٤٥  ef"), "AB2345EF") << "Arabic-Indic digits, marks and blanks";
  // An accented letter is dropped, not turned into its plain form.
  EXPECT_EQ(normalize_recovery_code("ÄBC"), "BC");
  // Known SHA-256 values, in lower-case hex. Stored codes are looked up by this text, so a change
  // in its form would make codes already issued unusable.
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(AdministratorTest, CodesFromIssueToTheirOneUse) {
  const int64_t admin = add_user_row(conn(), "admin", {kAdminRole});
  act_as(admin);
  EXPECT_EQ(info(), R"({"unused_count":0,"has_codes":false})");
  const std::vector<std::string> codes = issue();
  ASSERT_EQ(codes.size(), 10u);
  // Twelve characters in three groups of four. The ranges leave out I, O, 0 and 1.
  const std::regex shown("[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}");
  for (const std::string& code : codes) EXPECT_TRUE(std::regex_match(code, shown)) << code;
  EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), 10u);
  EXPECT_EQ(info(), R"({"unused_count":10,"has_codes":true})");
  // Only hashes are kept.
  EXPECT_EQ(count("SELECT COUNT(*) FROM admin_recovery_codes WHERE code_hash = ?1",
                  {sha256_hex(normalize_recovery_code(codes[0]))}),
            1);
  // The shown form contains hyphens and a hex digest never does, so a match would mean that a code
  // was stored as displayed.
  EXPECT_EQ(count("SELECT COUNT(*) FROM admin_recovery_codes WHERE code_hash LIKE '%-%'"), 0);

  // Typed in lower case, without its hyphens, with blanks between the groups: the same code.
  std::string typed;
  for (char c : codes[3]) {
    // The cast to unsigned char is needed because tolower() is undefined for negative values,
    // which a plain char may hold.
    if (c != '-') typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // With the hyphens gone, position 8 lies between the second and third groups.
  typed.insert(8, "  ");
  // Deactivated so that the reset has a flag to turn back on.
  conn().execute("UPDATE users SET is_active = 0 WHERE id = ?1", {admin});
  // The blanks around the new password are removed before it is hashed, unlike in create_user,
  // which keeps them.
  EXPECT_EQ(reset(typed, "  new secret \t"), "null");
  EXPECT_TRUE(verify_password("new secret", admin_hash())) << "the trimmed password is stored";
  EXPECT_EQ(count("SELECT is_active FROM users WHERE id = ?1", {admin}), 1) << "the reset reactivates";
  EXPECT_EQ(info(), R"({"unused_count":9,"has_codes":true})");
  EXPECT_EQ(reset(codes[3], "another secret"), kCodeRefused) << "a spent code";
  EXPECT_TRUE(verify_password("new secret", admin_hash()));

  // A new set replaces the old one, spent codes and unspent ones alike.
  const std::vector<std::string> next = issue();
  // Before this issue the table held nine unspent codes and one spent. Ten rows now mean that both
  // kinds were deleted, not merely the unspent ones.
  EXPECT_EQ(count("SELECT COUNT(*) FROM admin_recovery_codes"), 10);
  EXPECT_EQ(reset(codes[0], "another secret"), kCodeRefused) << "a code of the older set";
  EXPECT_EQ(reset(next[9], "رمزی"), "null") << "four Persian letters";
  EXPECT_EQ(info(), R"({"unused_count":9,"has_codes":true})");

  // Typed as a page in the Persian font shows it: Persian digits, or the Arabic-Indic ones of an
  // Arabic keyboard, with the dashes or spaces between the groups.
  const auto with_digits = [](const std::string& code, const char* const digits[10]) {
    std::string out;
    // The replacement digits are strings because each takes two bytes in UTF-8 and does not fit in
    // a char. Hyphens become spaces, and letters pass through unchanged.
    for (char c : code) out += c >= '0' && c <= '9' ? std::string(digits[c - '0']) : std::string(1, c == '-' ? ' ' : c);
    return out;
  };
  const char* const persian[10] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
  const char* const arabic[10] = {"٠", "١", "٢", "٣", "٤", "٥", "٦", "٧", "٨", "٩"};
  std::vector<std::string> with_a_digit;
  // Stops before next[9], which was spent above. Codes without a digit are left out, since
  // swapping digits would not alter them and the test would prove nothing.
  for (size_t i = 0; i < 9; ++i) {
    if (next[i].find_first_of("23456789") != std::string::npos) with_a_digit.push_back(next[i]);
  }
  ASSERT_GE(with_a_digit.size(), 2u);
  EXPECT_EQ(reset(with_digits(with_a_digit[0], persian), "third secret"), "null");
  EXPECT_EQ(reset(with_digits(with_a_digit[1], arabic), "fourth secret"), "null");
  EXPECT_TRUE(verify_password("fourth secret", admin_hash()));
  // Ten codes less next[9] and the two just used leave seven.
  EXPECT_EQ(info(), R"({"unused_count":7,"has_codes":true})");
}

TEST_F(AdministratorTest, ResetRefusalsSpendNothing) {
  const int64_t admin = add_user_row(conn(), "admin", {kAdminRole});
  act_as(admin);
  const std::vector<std::string> codes = issue();
  ASSERT_FALSE(codes.empty());
  set_local_user(std::nullopt);  // the reset needs nobody signed in
  struct Case {
    const char* what;
    std::string code, password, expected;
  };
  // The password cases use a valid code, so the password alone is at fault. For the code, length
  // decides which refusal comes: dropping the Persian letter leaves ten characters, and the added
  // A makes thirteen, both malformed. "OOOO-IIII-0011" keeps its twelve, because normalising does
  // not drop characters that no code contains, and so fails at the lookup.
  const Case cases[] = {
      {"a blank password", codes[0], " \t ", kShortPassword},
      {"three Persian letters with blanks", codes[0], " رمز ", kShortPassword},
      {"Persian digits count as digits of a code never issued", "ABCD-EFGH-۲۳۴۵", "new secret", kCodeRefused},
      {"too short, its Persian letters dropped", "ABCD-EFGH-۲۳ب", "new secret", kCodeMalformed},
      {"too long", codes[0] + "A", "new secret", kCodeMalformed},
      {"letters no code holds", "OOOO-IIII-0011", "new secret", kCodeRefused},
      {"a well-formed code that was never issued", "AAAA-AAAA-AAAA", "new secret", kCodeRefused},
  };
  const std::string before = accounts_dump();
  for (const Case& c : cases) {
    EXPECT_EQ(reset(c.code, c.password), c.expected) << c.what;
    EXPECT_EQ(accounts_dump(), before) << c.what;
  }
  // A number is not converted to text. The type is refused while the arguments are read, before
  // the length rule that the password "x" would also break.
  EXPECT_EQ(
      run("reset_admin_password_with_recovery_code", {{"payload", {{"recovery_code", 5}, {"new_password", "x"}}}}),
      refusal("invalid args `payload` for command `reset_admin_password_with_recovery_code`: invalid type: integer, "
              "expected a string"));

  // Without an administrator user.
  conn().execute("UPDATE users SET username = 'boss' WHERE id = ?1", {admin});
  // The account still holds the administrator role and its code is unspent, but the administrator
  // user is found by name, so after the rename there is none. Signing in below is needed for the
  // other two commands, which would otherwise answer the sign-in refusal.
  EXPECT_EQ(reset(codes[0], "new secret"), kNoAdminUser);
  act_as(admin);
  EXPECT_EQ(info(), kNoAdminUser);
  EXPECT_EQ(run("generate_admin_recovery_codes"), kNoAdminUser);
}

TEST_F(AdministratorTest, WhoMayIssueCodes) {
  const int64_t admin = add_user_row(conn(), "admin", {kAdminRole});
  // A second administrator (holding the role named admin) issues codes for the administrator user.
  const int64_t deputy = add_user_row(conn(), "deputy", {kAdminRole});
  conn().execute(
      "INSERT INTO role_permissions (role_id, permission_id) "
      "SELECT 3, id FROM permissions WHERE key = 'users.manage'");
  const int64_t manager = add_user_row(conn(), "manager", {kCashierRole});
  EXPECT_EQ(run("generate_admin_recovery_codes"), refusal("لطفاً ابتدا وارد شوید"));
  act_as(manager);
  // The users.manage permission is not enough to issue codes; that takes the administrator role.
  EXPECT_EQ(run("generate_admin_recovery_codes"),
            refusal("فقط مدیر می‌تواند کد بازیابی صادر کند"));
  EXPECT_EQ(info(), R"({"unused_count":0,"has_codes":false})") << "a manager may read the count";
  act_as(deputy);
  EXPECT_EQ(issue().size(), 10u);
  // The codes are stored under the administrator user and not under the deputy who asked for them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM admin_recovery_codes WHERE user_id = ?1", {admin}), 10);
  // Never over the LAN, whoever asks.
  EXPECT_EQ(testing::error_text_of([&] { issue_admin_recovery_codes(app_, Channel::Lan); }), "Command is local-only");
  EXPECT_EQ(count("SELECT COUNT(*) FROM admin_recovery_codes WHERE user_id = ?1", {admin}), 10);
}

TEST_F(AdministratorTest, AFailureInsideAnIssueOrAResetLeavesEverythingAsItWas) {
  const int64_t admin = add_user_row(conn(), "admin", {kAdminRole});
  act_as(admin);
  const std::vector<std::string> codes = issue();
  ASSERT_FALSE(codes.empty());
  const std::string before = accounts_dump();

  // The fifth insert of a new set fails: the old set stays whole.
  conn().execute_batch(
      "CREATE TEMP TRIGGER refuse_codes BEFORE INSERT ON admin_recovery_codes "
      "WHEN (SELECT COUNT(*) FROM admin_recovery_codes) >= 4 BEGIN SELECT RAISE(ABORT, 'injected'); END;");
  // The old ten are deleted first, so the trigger sees 0, 1, 2 and 3 rows and lets four inserts
  // pass, then sees 4 and aborts. The rollback has to remove those four and bring the old ten
  // back.
  EXPECT_EQ(run("generate_admin_recovery_codes"), refusal("injected"));
  EXPECT_EQ(accounts_dump(), before);

  // Setting the password fails after the code was found: the code stays unspent.
  conn().execute_batch(
      "DROP TRIGGER refuse_codes;"
      "CREATE TEMP TRIGGER refuse_password BEFORE UPDATE ON users BEGIN SELECT RAISE(ABORT, 'injected'); END;");
  EXPECT_EQ(reset(codes[0], "new secret"), refusal("injected"));
  EXPECT_EQ(accounts_dump(), before);
  conn().execute_batch("DROP TRIGGER refuse_password");
  // The same code works once the trigger is gone, which proves by use that the failed reset did
  // not spend it.
  EXPECT_EQ(reset(codes[0], "new secret"), "null");
}

}  // namespace
}  // namespace varqesh
