// Login, logout, the session information, the access checks and the role commands, through the
// declared commands on a fresh book with accounts written straight into the tables.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/book.h"
#include "areas/auth/access_control.h"
#include "areas/auth/current_user.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"
#include "support/temp_home.h"
#include "support/users.h"

namespace varqesh {
namespace {

using testing::add_user_row;
using testing::error_text_of;
using testing::kKnownPassword;
using testing::without_zwnj;

// Role ids of the seeds.
constexpr int64_t kAdmin = 1, kSalesOperator = 2, kCashier = 3, kWarehouseKeeper = 4, kAccountant = 5, kViewer = 6;

// Fixture for the login, session and access tests. Commands go through the dispatcher, while
// users, roles and grants are changed straight in the tables, so a test can set up states that no
// command would produce.
class AuthTest : public testing::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    // The current user is set by a free function that takes no app handle, so it does not end with
    // this fixture's book. It is cleared before and after each test, or a login in one test would
    // still count in the next.
    set_local_user(std::nullopt);
  }
  void TearDown() override { set_local_user(std::nullopt); }

  // The command's answer as JSON text, or "error: " and its text without U+200C.
  std::string run(const std::string& name, const Json& args = Json::object()) {
    // A success is the answer's JSON, so a command with nothing to return gives "null". Tests that
    // only ask whether a command was refused look for "error" at the start.
    const Reply r = run_command_blocking(app_, name, args);
    return r.ok ? r.value.dump() : "error: " + without_zwnj(r.error);
  }
  std::string login(const std::string& username, const std::string& password = kKnownPassword) {
    return run("login", {{"payload", {{"username", username}, {"password", password}}}});
  }
  std::string session() { return run("get_session_info"); }
  std::string session_permissions() {
    const Reply r = run_command_blocking(app_, "get_session_info", Json::object());
    return r.ok ? r.value["permissions"].dump() : "error: " + r.error;
  }
  int64_t count(const std::string& sql, const SqlParams& params = {}) { return conn().query_integer(sql, params); }
  int64_t permission_id(const std::string& key) { return count("SELECT id FROM permissions WHERE key = ?1", {key}); }
  std::string grants_of(int64_t role) {
    // Sorted by key, so the text does not depend on the order in which grants were inserted and
    // two snapshots compare as plain strings.
    const auto keys = conn().query_rows(
        "SELECT p.key FROM role_permissions rp JOIN permissions p ON p.id = rp.permission_id "
        "WHERE rp.role_id = ?1 ORDER BY p.key",
        {role}, [](const Row& r) { return r.text(0); });
    return Json(keys).dump();
  }
};

TEST_F(AuthTest, EveryLoginRefusalInOrder) {
  add_user_row(conn(), "admin", {kAdmin});
  add_user_row(conn(), "clerk", {kCashier});
  add_user_row(conn(), "gone", {kCashier}, /*is_active=*/false);
  add_user_row(conn(), "broken", {kCashier}, true, "abc");
  // The helper takes is_active as a bool and can only write true or false, so NULL has to be set
  // afterwards.
  conn().execute("UPDATE users SET is_active = NULL WHERE username = 'gone'");
  add_user_row(conn(), "idle", {kCashier}, /*is_active=*/false);
  // An unknown name, a wrong password and an inactive account with a wrong password share this
  // text, so the answer does not tell which names exist.
  const std::string wrong = "error: نام کاربری یا رمز عبور نادرست است";
  const std::string inactive = "error: کاربر غیرفعال است";
  struct Case {
    const char* what;
    std::string username, password, expected;
  };
  const Case cases[] = {
      {"no user with that name", "nobody", kKnownPassword, wrong},
      {"letter case of the name matters", "Admin", kKnownPassword, wrong},
      // Only the right password learns that the account is inactive.
      {"an inactive user, wrong password", "idle", "wrong", wrong},
      {"an inactive user, right password", "idle", kKnownPassword, inactive},
      {"is_active NULL is not active", "gone", kKnownPassword, inactive},
      {"wrong password", "clerk", "wrong", wrong},
      {"the password is not trimmed", "clerk", std::string(kKnownPassword) + " ", wrong},
      {"a stored hash that does not read", "broken", kKnownPassword, "error: password hash string missing field"},
  };
  // No case here may log in successfully: each one also expects that there is still no current
  // user, and an earlier success would break that check for the cases after it.
  for (const Case& c : cases) {
    EXPECT_EQ(login(c.username, c.password), c.expected) << c.what;
    EXPECT_EQ(current_user_context(), std::nullopt) << c.what << ": a refused login changed the current user";
  }
  // Three malformed calls, each getting one step further: no payload at all, a payload of the
  // wrong type, then an object that lacks a field.
  EXPECT_EQ(run("login", Json::object()),
            "error: invalid args `payload` for command `login`: command login missing required key payload");
  EXPECT_EQ(
      run("login", {{"payload", "admin"}}),
      "error: invalid args `payload` for command `login`: invalid type: string \"admin\", expected struct LoginInput");
  EXPECT_EQ(run("login", {{"payload", {{"username", "admin"}}}}),
            "error: invalid args `payload` for command `login`: missing field `password`");

  // The name is trimmed; a refusal after a login leaves that login in place.
  ASSERT_NE(login("  admin \t", kKnownPassword).rfind("error", 0), 0u);
  const std::optional<int64_t> admin = current_user_context();
  // Without this check the comparison after the refused login could pass with both sides empty.
  ASSERT_TRUE(admin);
  EXPECT_EQ(login("clerk", "wrong"), wrong);
  EXPECT_EQ(current_user_context(), admin);
}

TEST_F(AuthTest, SessionPermissionsPerRole) {
  struct Case {
    const char* username;
    std::vector<int64_t> roles;
    const char* permissions;
  };
  // The keys come sorted and without repeats. For "two-roles" the cashier brings accounts.manage
  // and cashflow.manage, the accountant adds customers.manage, and the union is three keys.
  const Case cases[] = {
      {"admin-holder",
       {kAdmin},
       R"(["accounts.manage","cashflow.manage","customers.manage","settings.backup.create",)"
       R"("settings.backup.restore","settings.manage","settings.update","settings.view","users.manage"])"},
      {"two-roles", {kCashier, kAccountant}, R"(["accounts.manage","cashflow.manage","customers.manage"])"},
      {"operator", {kSalesOperator}, R"(["accounts.manage","cashflow.manage","customers.manage"])"},
      {"keeper", {kWarehouseKeeper}, R"(["cashflow.manage"])"},
      {"viewer", {kViewer}, R"(["settings.view"])"},
      {"no-roles", {}, "[]"},
  };
  for (const Case& c : cases) {
    // Each login replaces the user of the case before, so no logout is needed in between.
    const int64_t id = add_user_row(conn(), c.username);
    for (int64_t role : c.roles) conn().execute("INSERT INTO user_roles VALUES (?1, ?2)", {id, role});
    // A search from position 0 matches only at the start of the text, so it gives 0 for an error
    // and npos for everything else.
    ASSERT_EQ(login(c.username).rfind("error", 0), std::string::npos) << c.username;
    EXPECT_EQ(session_permissions(), c.permissions) << c.username;
  }
  // Holding the role named "admin" gives every key, whatever its grants say.
  conn().execute("DELETE FROM role_permissions WHERE role_id = 1");
  login("admin-holder");
  // Nine is the number of seeded permissions. A new permission in the seeds changes this number,
  // the count in the listing test and the admin list above.
  EXPECT_EQ(Json::parse(session_permissions()).size(), 9u);
}

TEST_F(AuthTest, SessionOfTheCurrentUser) {
  // Having no user is a normal answer with a null user and an empty list, not an error.
  const std::string none = R"({"user":null,"permissions":[]})";
  EXPECT_EQ(session(), none);
  const int64_t id = add_user_row(conn(), "clerk", {kViewer, kCashier});
  conn().execute("UPDATE users SET full_name = 'کارمند' WHERE id = ?1", {id});
  const std::string logged_in = login("clerk");
  // The order of the roles is not fixed, so it is read from the answer first. If role_ids starts
  // with 6, the names must start with "viewer"; this keeps the two lists in step position by
  // position.
  const Json answer = Json::parse(logged_in);
  // Every key in its order; the roles in the database's order, the same for names and ids.
  const bool viewer_first = answer["user"]["role_ids"][0] == kViewer;
  const std::string roles = viewer_first ? R"("roles":["viewer","cashier"],"role_ids":[6,3])"
                                         : R"("roles":["cashier","viewer"],"role_ids":[3,6])";
  EXPECT_EQ(logged_in, R"({"user":{"id":)" + std::to_string(id) +
                           R"(,"username":"clerk","full_name":"کارمند","is_active":true,)" + roles +
                           R"(},"permissions":["accounts.manage","cashflow.manage","settings.view"]})");
  // Login and the session command must give the same text, down to the order of the keys.
  EXPECT_EQ(session(), logged_in);

  // Deactivated after the login: the session says so.
  conn().execute("UPDATE users SET is_active = 0 WHERE id = ?1", {id});
  // The flag is read from the row on each call, not remembered from the login.
  EXPECT_EQ(Json::parse(session())["user"]["is_active"], false);
  // The row is gone: the database's no-row text until a logout.
  conn().execute("DELETE FROM users WHERE id = ?1", {id});
  // The current user is kept as an id, which outlives its row; only the logout clears it.
  EXPECT_EQ(session(), "error: Query returned no rows");
  EXPECT_EQ(run("logout"), "null");
  EXPECT_EQ(session(), none);
}

TEST_F(AuthTest, TheAdministratorGrants) {
  // Spaces and a capital letter on purpose: the grant goes to the name "admin" after trimming and
  // without regard to case, but only to the whole name, so "administrator" gets nothing. Login, in
  // contrast, does respect case.
  const int64_t admin = add_user_row(conn(), " Admin ");
  const int64_t other = add_user_row(conn(), "administrator");
  conn().execute("DELETE FROM role_permissions WHERE role_id = 1 AND permission_id = ?1",
                 {permission_id("users.manage")});
  {
    auto db = app_.lock_db();
    ensure_admin_grants(db.conn());
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_roles WHERE user_id = ?1 AND role_id = 1", {admin}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_roles WHERE user_id = ?1", {other}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions WHERE role_id = 1"),
            count("SELECT COUNT(*) FROM permissions"));
  // One number for both tables: a second run must find everything in place and add no row.
  const int64_t rows = count("SELECT (SELECT COUNT(*) FROM user_roles) + (SELECT COUNT(*) FROM role_permissions)");
  {
    auto db = app_.lock_db();
    ensure_admin_grants(db.conn());
  }
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM user_roles) + (SELECT COUNT(*) FROM role_permissions)"), rows);
  // Reading the session runs the grants first.
  conn().execute("DELETE FROM user_roles WHERE user_id = ?1", {admin});
  // Makes the user current without a login until the end of the test. The role row was just
  // deleted, so seeing "admin" in the answer shows that the read put it back.
  RemoteUserScope scope(admin);
  EXPECT_EQ(Json::parse(session())["user"]["roles"], Json::array({"admin"}));
}

TEST_F(AuthTest, WhoMayManageUsers) {
  const int64_t viewer = add_user_row(conn(), "viewer", {kViewer});
  const int64_t manager = add_user_row(conn(), "manager", {kAccountant});
  const int64_t first_role = add_user_row(conn(), "first-role", {kAdmin});
  // Role 5 is the accountant. The grant is added by hand to get a user who holds the right but not
  // the administrator role.
  conn().execute("INSERT INTO role_permissions VALUES (5, ?1)", {permission_id("users.manage")});
  // The scope lasts for one call, so no check sees the user of the check before. An empty text
  // means that nothing was thrown.
  auto check_as = [&](std::optional<int64_t> user) {
    RemoteUserScope scope(user);
    return error_text_of([&] {
      auto db = app_.lock_db();
      require_user_management(db.conn());
    });
  };
  EXPECT_EQ(check_as(std::nullopt), "لطفاً ابتدا وارد شوید");
  EXPECT_EQ(check_as(viewer), "دسترسی مدیریت کاربران ندارید");
  EXPECT_EQ(check_as(manager), "");  // granted users.manage without being an administrator
  EXPECT_EQ(check_as(first_role), "");

  // Role 1 under another name: its holder is no administrator and needs the grant like anyone.
  conn().execute("UPDATE roles SET name = 'chief' WHERE id = 1");
  // Being an administrator hangs on the role's name, not on id 1. The next check still passes, but
  // only through the grants role 1 holds; once they are deleted the same user is refused.
  EXPECT_FALSE(is_admin_user(conn(), first_role));
  EXPECT_EQ(check_as(first_role), "");
  conn().execute("DELETE FROM role_permissions WHERE role_id = 1");
  EXPECT_EQ(check_as(first_role), "دسترسی مدیریت کاربران ندارید");
}

TEST_F(AuthTest, RolesAndPermissionsAreListed) {
  const Json roles = Json::parse(run("get_roles"));
  std::vector<std::string> names;
  for (const Json& r : roles) names.push_back(r["name"]);
  // The order of the ids, which the role constants at the top rely on.
  EXPECT_EQ(names, (std::vector<std::string>{"admin", "sales_operator", "cashier", "warehouse_keeper", "accountant",
                                             "viewer"}));
  EXPECT_EQ(roles[0].dump(), R"({"id":1,"name":"admin","title":"مدیر"})");
  const Json permissions = Json::parse(run("get_permissions"));
  ASSERT_EQ(permissions.size(), 9u);
  EXPECT_EQ(permissions.front()["key"], "accounts.manage");
  EXPECT_EQ(permissions.back()["key"], "users.manage");

  // Role 1 lists every permission, by key, whatever its grants.
  conn().execute("DELETE FROM role_permissions WHERE role_id = 1 AND permission_id = ?1",
                 {permission_id("settings.view")});
  // Built in the order get_permissions answers, so the role's list must follow that order too and
  // still hold the permission whose grant was just deleted.
  Json all = Json::array();
  for (const Json& p : permissions) all.push_back(p["id"]);
  EXPECT_EQ(run("get_role_permission_ids", {{"roleId", 1}}), all.dump());
  EXPECT_EQ(run("get_role_permission_ids", {{"roleId", kViewer}}),
            Json::array({permission_id("settings.view")}).dump());
  // An unknown role gives an empty list, not an error.
  EXPECT_EQ(run("get_role_permission_ids", {{"roleId", 99}}), "[]");
}

TEST_F(AuthTest, ReplacingARolesPermissions) {
  add_user_row(conn(), "admin", {kAdmin});
  add_user_row(conn(), "viewer", {kViewer});
  auto set = [&](int64_t role, const std::vector<int64_t>& ids) {
    return run("set_role_permissions", {{"payload", {{"role_id", role}, {"permission_ids", ids}}}});
  };
  const int64_t view = permission_id("settings.view"), update = permission_id("settings.update");
  const std::string operator_grants = grants_of(kSalesOperator);

  // The checks in order: the login, the right, the administrator role, the empty list.
  EXPECT_EQ(set(kAdmin, {}), "error: لطفاً ابتدا وارد شوید");
  // The same call as before, to the administrator role with an empty list, breaks every later rule
  // as well, so the text shows which check comes first.
  login("viewer");
  EXPECT_EQ(set(kAdmin, {}), "error: دسترسی مدیریت کاربران ندارید");
  login("admin");
  EXPECT_EQ(set(kAdmin, {view}), "error: مجوزهای نقش مدیر قابل تغییر نیست");
  EXPECT_EQ(set(kSalesOperator, {}), "error: حداقل یک دسترسی باید انتخاب شود");
  EXPECT_EQ(grants_of(kSalesOperator), operator_grants);

  // A failing insert rolls the whole replacement back.
  EXPECT_EQ(set(kSalesOperator, {view, view}),
            "error: UNIQUE constraint failed: role_permissions.role_id, role_permissions.permission_id");
  // No permission has the id 4242; the refusal depends on foreign keys being enforced on the
  // connection.
  EXPECT_EQ(set(kSalesOperator, {view, 4242}), "error: FOREIGN KEY constraint failed");
  EXPECT_EQ(grants_of(kSalesOperator), operator_grants);

  // The viewer already holds settings.view, so this works only if the old grants are removed
  // before the new ones go in; otherwise the unique key would refuse it.
  EXPECT_EQ(set(kViewer, {view, update}), "null");
  EXPECT_EQ(grants_of(kViewer), R"(["settings.update","settings.view"])");
  // The next open adds nothing to a role that has grants, but gives the cashier accounts.manage back.
  EXPECT_EQ(set(kCashier, {permission_id("cashflow.manage")}), "null");
  // Stands for the next open of the same book. The cashier, cut down to cashflow.manage, ends with
  // two keys again, while the viewer keeps the added settings.update and is not reset to the
  // seeds.
  install_database_state(app_);
  EXPECT_EQ(grants_of(kViewer), R"(["settings.update","settings.view"])");
  EXPECT_EQ(grants_of(kCashier), R"(["accounts.manage","cashflow.manage"])");
}

}  // namespace
}  // namespace varqesh
