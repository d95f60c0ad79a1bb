// The account commands: who may run them, every refusal in its order with nothing written, what a
// creation and a change store, deletion, and an injected failure inside each change.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "areas/auth/current_user.h"
#include "areas/auth/password_hash.h"
#include "support/users.h"

namespace varqesh {
namespace {

using testing::add_user_row;
using testing::kAccountantRole;
using testing::kAdminRole;
using testing::kCashierRole;
using testing::kSalesOperatorRole;
using testing::kViewerRole;
using testing::refusal;

// Replies are compared whole, so a refusal passes only with this exact text, in the form that
// refusal() gives it.
const std::string kLoginFirst = refusal("لطفاً ابتدا وارد شوید");
const std::string kNoManagement = refusal("دسترسی مدیریت کاربران ندارید");

// Arguments for create_user, already wrapped in "payload". No full_name is sent, so an account
// made through this helper stores NULL there. update_input() below differs: it returns the bare
// payload, and update() wraps it.
Json user_input(const std::string& username, const std::string& password, std::vector<int64_t> role_ids) {
  return {{"payload", {{"username", username}, {"password", password}, {"role_ids", role_ids}}}};
}

// Gives every test a book with three accounts: an administrator, a cashier who may manage users,
// and a sales operator who may not. Tests act as one of them, run a command by name, then compare
// either the reply or a dump of the accounts taken before and after.
class UserAccountsTest : public testing::UsersBookTest {
 protected:
  void SetUp() override {
    UsersBookTest::SetUp();
    // The order of these three insertions matters. The accounts get ids 1, 2 and 3, and the tests
    // spell those out in the expected list, in the literal userId 3, and in the "4" that the first
    // creation answers.
    admin_ = add_user_row(conn(), "admin", {kAdminRole});
    // A manager who is no administrator: the cashier role granted users.manage.
    conn().execute(
        "INSERT INTO role_permissions (role_id, permission_id) "
        "SELECT 3, id FROM permissions WHERE key = 'users.manage'");
    // The grant above is on role 3 itself, so in these tests any account given the cashier role
    // can manage users, not this one alone.
    manager_ = add_user_row(conn(), "manager", {kCashierRole});
    clerk_ = add_user_row(conn(), "clerk", {kSalesOperatorRole});
  }

  // Leaves out full_name and password. For a change the two absences differ: a missing full_name
  // clears the stored one, while a missing password keeps the stored hash. Tests that need either
  // key add it to the returned object.
  Json update_input(int64_t id, const std::string& username, bool is_active, std::vector<int64_t> role_ids) {
    return {{"id", id}, {"username", username}, {"is_active", is_active}, {"role_ids", role_ids}};
  }
  // A change that succeeds answers "null"; a refused one answers the refusal text.
  std::string update(const Json& payload) { return run("update_user", {{"payload", payload}}); }
  // quote() renders the value as an SQL literal: text in single quotes, a number bare, NULL as the
  // word NULL. That keeps an empty text ('') apart from NULL and lets several columns be joined
  // into one expected string. The column name becomes part of the SQL, since a name cannot be
  // bound, so pass literal column names.
  std::string stored(const std::string& column, int64_t id) {
    return conn().query_row("SELECT quote(" + column + ") FROM users WHERE id = ?1", {id},
                            [](const Row& r) { return r.text(0); });
  }
  // Lists the role ids as a JSON array in rowid order, which follows insertion: roles 5 and 6 read
  // "[5,6]".
  std::string roles_of(int64_t id) {
    return Json(conn().query_rows("SELECT role_id FROM user_roles WHERE user_id = ?1 ORDER BY rowid", {id},
                                  [](const Row& r) { return r.integer(0); }))
        .dump();
  }

  int64_t admin_ = 0, manager_ = 0, clerk_ = 0;
};

// The arguments are otherwise acceptable, so the missing right is what gets refused. The clerk's
// change and deletion both aim at the clerk's own account, which shows that owning an account
// gives no right over it, and that the permission refusal comes ahead of the one for deleting
// oneself.
TEST_F(UserAccountsTest, OnlyAUserManagerRunsThem) {
  struct Case {
    const char* name;
    Json args;
  };
  const Case commands[] = {
      {"get_users", Json::object()},
      {"create_user", user_input("new", "secret", {kCashierRole})},
      {"update_user", {{"payload", update_input(3, "clerk", true, {kCashierRole})}}},
      {"delete_user", {{"userId", 3}}},
  };
  // Without its role the administrator is something the grants batch would repair. If a refused
  // command ran that batch first, the role would come back and the dump would differ; with the
  // role in place the batch would leave no trace to detect.
  conn().execute("DELETE FROM user_roles WHERE user_id = ?1", {admin_});
  const std::string before = accounts_dump();
  for (const Case& c : commands) {
    EXPECT_EQ(run(c.name, c.args), kLoginFirst) << c.name;
    act_as(clerk_);
    EXPECT_EQ(run(c.name, c.args), kNoManagement) << c.name;
    // Signs out again, so that the next command in the table also meets nobody signed in on its
    // first run.
    set_local_user(std::nullopt);
    EXPECT_EQ(accounts_dump(), before) << c.name << ": a refused command wrote (the grants batch included)";
  }
}

TEST_F(UserAccountsTest, TheListCarriesEveryAccountWithItsRoles) {
  act_as(manager_);
  // Gives the clerk a display name and clears its flag, so the list is checked with non-default
  // values too, and an inactive account is shown to stay in it.
  conn().execute("UPDATE users SET full_name = 'کارمند', is_active = 0 WHERE id = ?1", {clerk_});
  // The whole text is compared, so the order of the keys, the order of the accounts by id, null
  // for an absent name and true or false for the flag are all fixed here.
  const std::string expected = R"([{"id":1,"username":"admin","full_name":null,"is_active":true,"roles":["admin"],)"
                               R"("role_ids":[1]},{"id":2,"username":"manager","full_name":null,"is_active":true,)"
                               R"("roles":["cashier"],"role_ids":[3]},{"id":3,"username":"clerk","full_name":"کارمند",)"
                               R"("is_active":false,"roles":["sales_operator"],"role_ids":[2]}])";
  // The grants batch gives the administrator user its role back first.
  conn().execute("DELETE FROM user_roles WHERE user_id = ?1", {admin_});
  EXPECT_EQ(run("get_users"), expected);
}

TEST_F(UserAccountsTest, CreationRefusalsInOrderWriteNothing) {
  const std::string taken = refusal("این نام کاربری قبلاً ثبت شده است");
  const std::string one_role = refusal("دقیقاً یک نقش باید انتخاب شود");
  const std::string no_admin_role =
      refusal("نمی‌توان نقش مدیر را به کاربر جدید اختصاص داد");
  // The minimum of four is counted in characters after trimming. "  abc  " has seven characters
  // but three once trimmed, and the three Persian letters take six bytes in UTF-8, so counting
  // bytes would let them through.
  const std::string short_password = refusal("رمز عبور باید حداقل ۴ کاراکتر باشد");
  const std::string blank = refusal("نام کاربری نمی‌تواند خالی باشد");
  const std::string reserved =
      refusal("فقط مدیر می‌تواند نام کاربری admin را به حسابی بدهد");
  struct Case {
    const char* what;
    int64_t as;
    std::string username, password;
    std::vector<int64_t> roles;
    std::string expected;
  };
  // The first case breaks three rules at once (blank name, no role, empty password) and must get
  // the name's refusal. The second is both reserved and taken, and the reserved refusal wins. Role
  // 99 counts as one role, so it passes the count rule and then shares the refusal of the
  // administrator role; a change has a separate text for an unknown role.
  const Case cases[] = {
      {"a blank name, before any other rule", manager_, " \t\n ", "", {}, blank},
      {"the name admin from a manager, before the clash", manager_, " ADMIN ", "secret", {kCashierRole}, reserved},
      {"a name that differs in letter case and blanks", manager_, " CLERK\t", "secret", {kCashierRole}, taken},
      {"the name admin from an administrator clashes", admin_, "Admin", "secret", {kCashierRole}, taken},
      {"no role", manager_, "new", "secret", {}, one_role},
      {"two roles", manager_, "new", "secret", {kCashierRole, kAccountantRole}, one_role},
      {"the administrator role", admin_, "new", "secret", {kAdminRole}, no_admin_role},
      {"an id that names no role", manager_, "new", "secret", {99}, no_admin_role},
      {"an empty password", manager_, "new", "", {kCashierRole}, short_password},
      {"three characters with blanks around them", manager_, "new", "  abc  ", {kCashierRole}, short_password},
      {"three Persian letters", manager_, "new", "رمز", {kCashierRole}, short_password},
  };
  for (const Case& c : cases) {
    act_as(c.as);
    // Taken afresh for each case, so a write by one failing case is not reported again by those
    // after it.
    const std::string before = accounts_dump();
    EXPECT_EQ(run("create_user", user_input(c.username, c.password, c.roles)), c.expected) << c.what;
    EXPECT_EQ(accounts_dump(), before) << c.what;
  }
  // A password that is absent is refused while the arguments are read, with a different text from
  // the length rule that an empty password meets. The manager of the last case is still signed in.
  EXPECT_EQ(run("create_user", {{"payload", {{"username", "x"}, {"role_ids", {3}}}}}),
            refusal("invalid args `payload` for command `create_user`: missing field `password`"));
}

// The three texts are treated differently: the name loses its outer blanks, tab and newline
// included, while the display name and the password keep theirs. The name of account 5 ends in the
// Arabic yeh and that of account 4 in the Persian one, so they look alike yet do not clash.
TEST_F(UserAccountsTest, CreationStoresTheTrimmedNameAndThePasswordAsGiven) {
  act_as(manager_);
  const std::string id = run("create_user", {{"payload",
                                              {{"username", "\t علی \n"},
                                               {"full_name", "  علی رضایی "},
                                               {"password", " رمزی "},
                                               {"role_ids", {kAccountantRole}}}}});
  // The reply is the new account's id. This is an ASSERT because the queries below read account 4
  // by number.
  ASSERT_EQ(id, "4");
  // Three quoted values joined: the trimmed name, the display name with its blanks, and the active
  // flag. The two quotes in the middle close one value and open the next.
  EXPECT_EQ(stored("username", 4) + stored("full_name", 4) + stored("is_active", 4), "'علی''  علی رضایی '1");
  EXPECT_EQ(roles_of(4), "[5]");
  const std::string hash =
      conn().query_row("SELECT password_hash FROM users WHERE id = 4", {}, [](const Row& r) { return r.text(0); });
  // The same password without its blanks must fail, which proves that the hash was made from the
  // text as given.
  EXPECT_TRUE(verify_password(" رمزی ", hash));
  EXPECT_FALSE(verify_password("رمزی", hash));

  // An empty display name is kept empty, an absent one is NULL; Persian names compare exactly.
  EXPECT_EQ(
      run("create_user",
          {{"payload", {{"username", "علي"}, {"full_name", ""}, {"password", "four"}, {"role_ids", {kViewerRole}}}}}),
      "5");
  // user_input() sends no full_name, so account 6 supplies the NULL that is compared with the
  // empty text of account 5.
  EXPECT_EQ(run("create_user", user_input("viewer", "four", {kViewerRole})), "6");
  EXPECT_EQ(stored("full_name", 5) + stored("full_name", 6), "''NULL");
}

TEST_F(UserAccountsTest, TheNameAdminIsAnAdministratorsToGive) {
  // A book whose administrator is not named admin: whoever is named admin later gets the
  // administrator role from the grants batch, so a mere manager may not hand that name out.
  conn().execute("UPDATE users SET username = 'boss' WHERE id = ?1", {admin_});
  // No account is named admin at this point, so a refusal here cannot be a name clash. Blanks and
  // letter case are ignored when the name is judged, on creation and on change alike.
  const std::string reserved =
      refusal("فقط مدیر می‌تواند نام کاربری admin را به حسابی بدهد");
  act_as(manager_);
  EXPECT_EQ(run("create_user", user_input(" Admin", "secret", {kCashierRole})), reserved);
  EXPECT_EQ(update({{"id", manager_}, {"username", "ADMIN"}, {"is_active", true}, {"role_ids", {kCashierRole}}}),
            reserved);
  EXPECT_EQ(update({{"id", clerk_}, {"username", "admin "}, {"is_active", true}, {"role_ids", {kSalesOperatorRole}}}),
            reserved);
  // Names that only look alike are anybody's.
  EXPECT_EQ(run("create_user", user_input("administrator", "secret", {kCashierRole})), "4");
  // The count is still the renamed administrator alone: the commands run so far found nobody named
  // admin to give role 1 to.
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_roles WHERE role_id = 1"), 1);

  act_as(admin_);
  EXPECT_EQ(run("create_user", user_input(" Admin", "secret", {kCashierRole})), "5");
  // Run for its side effect, with the answer dropped: its grants batch finds account 5 under the
  // name admin and gives it role 1, although the account was created as a cashier.
  run("get_users");
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_roles WHERE user_id = 5 AND role_id = 1"), 1);
}

// The rules of the administrator account come before the general ones: an administrator
// deactivating that account also deactivates himself, yet gets the account's own refusal. Its name
// is compared untrimmed, so one trailing blank counts as a rename. For other accounts the name is
// trimmed, the ideographic space U+3000 included, before the blank and clash checks.
TEST_F(UserAccountsTest, ChangeRefusalsInOrderWriteNothing) {
  struct Case {
    const char* what;
    int64_t as;
    Json payload;
    std::string expected;
  };
  const Case cases[] = {
      {"the administrator account with another role too", admin_, update_input(admin_, "admin", true, {1, 2}),
       refusal("کاربر مدیر فقط باید نقش مدیر داشته باشد")},
      {"the administrator account deactivated", admin_, update_input(admin_, "admin", false, {1}),
       refusal("کاربر مدیر را نمی‌توان غیرفعال کرد")},
      {"the administrator account renamed by a trailing blank", admin_, update_input(admin_, "admin ", true, {1}),
       refusal("نام کاربری مدیر قابل تغییر نیست")},
      {"a manager on the administrator account", manager_, update_input(admin_, "admin", true, {1}),
       refusal("فقط مدیر می‌تواند نقش مدیر اختصاص دهد")},
      {"deactivating oneself", manager_, update_input(manager_, "manager", false, {3}),
       refusal("نمی‌توانید خودتان را غیرفعال کنید")},
      {"no role", manager_, update_input(clerk_, "clerk", true, {}), refusal("حداقل یک نقش باید انتخاب شود")},
      {"the administrator role from a manager", manager_, update_input(clerk_, "clerk", true, {2, 1}),
       refusal("فقط مدیر می‌تواند نقش مدیر اختصاص دهد")},
      {"a role listed twice", manager_, update_input(clerk_, "clerk", true, {2, 2}),
       refusal("یک نقش بیش از یک بار انتخاب شده است")},
      {"a role that does not exist", manager_, update_input(clerk_, "clerk", true, {2, 99}),
       refusal("نقش انتخاب‌شده وجود ندارد")},
      {"a blank name", manager_, update_input(clerk_, "\u3000", true, {2}),
       refusal("نام کاربری نمی‌تواند خالی باشد")},
      {"another account's name", manager_, update_input(clerk_, " Manager ", true, {2}),
       refusal("این نام کاربری قبلاً ثبت شده است")},
      {"a short new password", manager_,
       [&] {
         // update_input() sets no password, so this lambda adds one and is called on the spot to
         // stay inside the table. " ab " is four characters long but two after trimming, hence too
         // short.
         Json p = update_input(clerk_, "clerk", true, {2});
         p["password"] = " ab ";
         return p;
       }(),
       refusal("رمز عبور باید حداقل ۴ کاراکتر باشد")},
  };
  for (const Case& c : cases) {
    act_as(c.as);
    const std::string before = accounts_dump();
    EXPECT_EQ(update(c.payload), c.expected) << c.what;
    EXPECT_EQ(accounts_dump(), before) << c.what;
  }
}

TEST_F(UserAccountsTest, AChangeReplacesNameRolesFlagAndOnlyAGivenPassword) {
  act_as(manager_);
  // Gives the clerk a display name, so that the NULL expected after the change proves a clearing
  // and not a value that was never set.
  conn().execute("UPDATE users SET full_name = 'قبلی' WHERE id = ?1", {clerk_});
  const std::string old_hash = stored("password_hash", clerk_);
  // Its own name in another letter case is no clash; no display name clears it; an empty password
  // keeps the stored one.
  Json payload = update_input(clerk_, " Clerk ", false, {kAccountantRole, kViewerRole});
  payload["password"] = "";
  EXPECT_EQ(update(payload), "null");
  // The name is trimmed but keeps its new capital, the missing full_name has become NULL, and the
  // flag is 0.
  EXPECT_EQ(stored("username", clerk_) + stored("full_name", clerk_) + stored("is_active", clerk_), "'Clerk'NULL0");
  // The former role 2 is gone: the given list replaces the roles and is not added to them.
  EXPECT_EQ(roles_of(clerk_), "[5,6]");
  EXPECT_EQ(stored("password_hash", clerk_), old_hash);

  // An absent password key must act as the empty one did and leave the hash alone.
  payload.erase("password");
  EXPECT_EQ(update(payload), "null");
  EXPECT_EQ(stored("password_hash", clerk_), old_hash);

  payload["password"] = "new secret";
  payload["full_name"] = "تازه";
  EXPECT_EQ(update(payload), "null");
  // Reads the column directly, because stored() would return the hash inside SQL quotes and no
  // password would verify against that.
  EXPECT_TRUE(verify_password("new secret", conn().query_row("SELECT password_hash FROM users WHERE id = ?1", {clerk_},
                                                             [](const Row& r) { return r.text(0); })));
  EXPECT_EQ(stored("full_name", clerk_), "'تازه'");

  // The administrator may keep the administrator account as it is and give others role 1.
  act_as(admin_);
  // Accepted because nothing differs: the exact name, the active flag, and role 1 alone. An
  // ordinary account, as the next line shows, may hold role 1 beside another.
  EXPECT_EQ(update(update_input(admin_, "admin", true, {1})), "null");
  EXPECT_EQ(update(update_input(clerk_, "clerk", true, {1, 3})), "null");
  EXPECT_EQ(roles_of(clerk_), "[1,3]");
}

TEST_F(UserAccountsTest, AChangeOfAnUnknownAccountFailsOnTheForeignKeyAndChangesNothing) {
  act_as(manager_);
  const std::string before = accounts_dump();
  // No check looks for the account first. The row update matches nothing, then inserting a role
  // for user 99 breaks the foreign key, and SQLite's own message becomes the refusal.
  EXPECT_EQ(update(update_input(99, "nobody", true, {kCashierRole})), refusal("FOREIGN KEY constraint failed"));
  EXPECT_EQ(accounts_dump(), before);
}

TEST_F(UserAccountsTest, AFailureInsideAChangeLeavesEverythingAsItWas) {
  act_as(manager_);
  // The second statement of a creation, and the role inserts of a change, are refused (not the
  // grants batch's, which gives role 1 and runs first).
  conn().execute_batch(
      "CREATE TEMP TRIGGER refuse_roles BEFORE INSERT ON user_roles WHEN NEW.role_id <> 1 "
      "BEGIN SELECT RAISE(ABORT, 'injected'); END;");
  const std::string before = accounts_dump();
  // The user row is already inserted when the role is refused, so the equal dump below depends on
  // both statements being rolled back together.
  EXPECT_EQ(run("create_user", user_input("new", "secret", {kCashierRole})), refusal("injected"));
  EXPECT_EQ(accounts_dump(), before);
  // Name, flag, role and password all differ from what is stored, so a part of the change left
  // behind would show in the dump. The same payload serves both failures.
  Json payload = update_input(clerk_, "renamed", false, {kCashierRole});
  payload["password"] = "another secret";
  EXPECT_EQ(update(payload), refusal("injected"));
  EXPECT_EQ(accounts_dump(), before);

  // A failure of the password statement, after the row's own update.
  conn().execute_batch(
      "DROP TRIGGER refuse_roles;"
      "CREATE TEMP TRIGGER refuse_hash BEFORE UPDATE OF password_hash ON users BEGIN SELECT RAISE(ABORT, 'injected'); END;");
  // The trigger fires only for an UPDATE that sets password_hash. The statement that changes the
  // name and the flag therefore passes, and its effect has to be undone when the password
  // statement fails.
  EXPECT_EQ(update(payload), refusal("injected"));
  EXPECT_EQ(accounts_dump(), before);
}

TEST_F(UserAccountsTest, Deletion) {
  act_as(manager_);
  EXPECT_EQ(run("delete_user", {{"userId", manager_}}),
            refusal("نمی‌توانید خودتان را حذف کنید"));
  EXPECT_EQ(run("delete_user", {{"userId", admin_}}), refusal("کاربر مدیر قابل حذف نیست"));
  const std::string before = accounts_dump();
  // Deleting an id that does not exist succeeds and changes nothing, whereas changing such an
  // account is refused.
  EXPECT_EQ(run("delete_user", {{"userId", 99}}), "null");
  EXPECT_EQ(accounts_dump(), before);

  // These two rows refer to the clerk and meet different ends: the recovery code must go with the
  // account, while the contact must outlive it.
  conn().execute("INSERT INTO admin_recovery_codes (user_id, code_hash) VALUES (?1, 'h')", {clerk_});
  conn().execute("INSERT INTO contacts (name, created_by) VALUES ('طرف', ?1)", {clerk_});
  EXPECT_EQ(run("delete_user", {{"userId", clerk_}}), "null");
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = ?1", {clerk_}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_roles WHERE user_id = ?1", {clerk_}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM admin_recovery_codes WHERE user_id = ?1", {clerk_}), 0);
  // The contact still holds the id of the deleted account, neither cleared nor moved to another
  // user. The query has no WHERE because this is the only contact in the book.
  EXPECT_EQ(count("SELECT created_by FROM contacts"), clerk_);
}

}  // namespace
}  // namespace varqesh
