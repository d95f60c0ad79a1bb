// The LAN server against a real server on 127.0.0.1 (a free port, bounded client time-outs, the
// server stopped at the end of each test): the routes' statuses and envelopes, the invoke route's
// steps in order, the request lock, the refused bodies, sessions that end with their user's
// sign-in, CORS, the exclusive port and the failure throttle.
//
// The invoke route hands commands to a probe dispatch that records what it was given and what it
// saw (the current user), and can hold a command until the test lets it go.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "areas/auth/current_user.h"
#include "dispatch/registry.h"
#include "server/lan_server.h"
#include "server/request_body.h"
#include "server/request_lock.h"
#include "server/throttle.h"
#include "support/ledger_invariant.h"
#include "support/loopback_server.h"
#include "support/raw_connection.h"
#include "support/temp_home.h"
#include "support/users.h"
#include "util/error.h"

namespace varqesh {
namespace {

using namespace std::chrono_literals;
using testing::add_user_row;
using testing::kKnownPassword;
using testing::without_zwnj;

// Role row ids handed to add_user_row. The login test spells the 3 out again in its expected
// role_ids text, so a change to kCashierRole has to be made there as well.
constexpr int64_t kAdminRole = 1, kCashierRole = 3;
using testing::wait_until;

// What the probe dispatch was given, and the current user it saw.
struct ProbeCall {
  std::string command;
  Json payload;
  // Empty when nobody was signed in at the moment of the call. It is read inside the dispatch, so
  // it shows the user the server put in force for that command, not the one the test set for the
  // desktop.
  std::optional<int64_t> user;
};

// The dispatch of these tests. "hold" waits until released; "fail" answers an error text; "throw"
// throws an exception that is not the user's; "nothing" answers null; anything else answers the
// current user's id.
class ProbeDispatch {
 public:
  // Records the call, then answers by name. The bookkeeping runs under mutex_, but the wait of
  // "hold" gives the mutex up, so the test can read the counters while a command is held, and a
  // second command let in too early would be counted beside it.
  Reply operator()(AppHandle&, const std::string& command, const Json& payload) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      calls_.push_back({command, payload, current_user_context()});
      events_.push_back("start " + command);
      ++running_;
      // Keeps the highest overlap seen. Had the server let a second command in while "hold" was
      // waiting, running_ would be 2 here and max_running_ would keep that 2 after both had ended.
      max_running_ = std::max(max_running_, running_);
      changed_.notify_all();
      if (command == "hold") changed_.wait(lock, [&] { return released_; });
      // The end is recorded before the answer is chosen, so "fail" and "throw" also leave a
      // matching pair of events and bring running_ back down.
      events_.push_back("end " + command);
      --running_;
    }
    if (command == "fail") return Reply{false, nullptr, "رکورد یافت نشد"};
    if (command == "throw") throw std::runtime_error("secret detail of the fault");
    if (command == "nothing") return Reply{true, nullptr, {}};
    // Reads the user a second time, now outside the lock, so the answer the client gets and the
    // recorded call are two separate looks at the session's scope.
    const std::optional<int64_t> user = current_user_context();
    return Reply{true, user ? Json(*user) : Json(nullptr), {}};
  }

  // Release is one-way: released_ stays true, so a later "hold" passes straight through, and a
  // second release, such as the one in TearDown, changes nothing.
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Counts commands that have entered the dispatch, held ones included. Tests poll it to learn
  // that a command is under way before they take the next step, and compare it with 0 to show that
  // nothing got this far.
  size_t started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size();
  }
  // Returns a copy made under the lock, since a server thread may still be appending while the
  // test looks through the list.
  std::vector<ProbeCall> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  int max_running() {
    std::lock_guard<std::mutex> lock(mutex_);
    return max_running_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ProbeCall> calls_;
  std::vector<std::string> events_;
  int running_ = 0;
  int max_running_ = 0;
  bool released_ = false;
};

// An httplib reply copied into plain values, so it can be handed from a request thread to the test
// after its client is gone.
struct HttpReply {
  int status = 0;  // 0: no reply
  std::string body;
  httplib::Headers headers;
  // Gives an empty text for a missing header, which lets the case tables write "" for "no such
  // header". Use has_header where an empty value and an absent header must be told apart. httplib
  // compares header names without regard to letter case.
  std::string header(const char* name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  bool has_header(const char* name) const { return headers.count(name) != 0; }
};

// A transport failure, such as a refused connection or a time-out, becomes status 0. The status
// check then fails with a readable value, where reading an empty result would be undefined.
HttpReply reply_of(const httplib::Result& result) {
  if (!result) return {};
  return HttpReply{result->status, result->body, result->headers};
}

// Each test starts the server itself, so it can first add users, set the desktop's user or change
// the options. Everything after start() talks to the server over HTTP or through its counters,
// while the probe is shared by the test thread and the server's threads.
class LanServerTest : public testing::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    set_local_user(std::nullopt);
  }
  void TearDown() override {
    // The release comes first: a command still waiting in "hold" would keep its server thread
    // busy, and the stop and join below could wait for it without end. It is harmless when nothing
    // is held.
    probe_->release();
    stop_server();
    set_local_user(std::nullopt);
  }

  // Starts a server on 127.0.0.1 and a free port, with the probe dispatch unless told otherwise.
  void start(LanServerOptions options = {}) {
    if (!use_default_dispatch_) {
      // The lambda owns a share of the probe, so the probe lives as long as the server's copy of
      // the options does.
      options.dispatch = [probe = probe_](AppHandle& app, const std::string& command, const Json& payload) {
        return (*probe)(app, command, payload);
      };
    }
    // Replaces whatever list the caller passed in. This is the second origin the cross-origin test
    // expects to be let through, so the two texts must stay the same.
    options.extra_origins = {"http://127.0.0.1:4567"};
    ASSERT_EQ(testing::start_loopback_server(app_, std::move(options), server_, serving_), "");
  }
  // May be called twice, since the second call finds no server and returns. The order matters:
  // stop() makes the serving thread return, the join waits for it, and just then may the server
  // that thread was running in be destroyed.
  void stop_server() {
    if (!server_) return;
    server_->stop();
    if (serving_.joinable()) serving_.join();
    server_.reset();
  }

  // A new client for each request, so threads that send at the same moment share no connection.
  // The read time-out is the longest because a reply may have to wait for a held command. Needs a
  // started server, as it asks for its port.
  std::unique_ptr<httplib::Client> client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    c->set_connection_timeout(5);
    c->set_read_timeout(20);
    c->set_write_timeout(5);
    return c;
  }

  HttpReply get(const std::string& path, const httplib::Headers& headers = {}) {
    return reply_of(client()->Get(path.c_str(), headers));
  }
  HttpReply post(const std::string& path, const std::string& body, const httplib::Headers& headers = {},
                 const char* content_type = "application/json") {
    return reply_of(client()->Post(path.c_str(), headers, body, content_type));
  }
  HttpReply invoke(const Json& request, const std::string& token) {
    // With an empty token the header is left out altogether. An empty header value is a different
    // request, and the logout test sends that one by hand.
    return post("/api/invoke", request.dump(),
                token.empty() ? httplib::Headers{} : httplib::Headers{{"X-Session-Token", token}});
  }
  HttpReply login_reply(const std::string& username, const std::string& password = kKnownPassword) {
    return post("/api/auth/login", Json{{"username", username}, {"password", password}}.dump());
  }
  // A new session's token; empty when the login failed.
  std::string login(const std::string& username, const std::string& password = kKnownPassword) {
    const HttpReply r = login_reply(username, password);
    // Parsing with exceptions off turns a body that is not JSON into a discarded value. It has to
    // be tested before value() is called, because value() throws on anything but an object.
    const Json body = Json::parse(r.body, nullptr, false);
    if (r.status != 200 || body.is_discarded() || !body.value("success", false)) return {};
    return body["data"]["token"].get<std::string>();
  }

  // A clerk's account, a server, and the clerk's session token.
  std::string start_signed_in() {
    // The account is written before the server starts, so this direct use of the connection cannot
    // meet a request. Once the server runs, tests change the book through sql(), which takes the
    // book's lock.
    add_user_row(conn(), "clerk", {kCashierRole});
    start();
    return login("clerk");
  }

  // Runs a statement on the book while the server may be using it.
  void sql(const std::string& statement, const SqlParams& params = {}) {
    // The lock lasts until this helper returns. The change is complete by then and the book is
    // free again, so the next request is not kept waiting by the test itself.
    auto db = app_.lock_db();
    db->execute(statement, params);
  }

  // Must be set before start(): it leaves options.dispatch empty, and the server then falls back
  // to the program's own command table.
  bool use_default_dispatch_ = false;
  // Created with the fixture, not by start(), so TearDown can release it even in a test that never
  // started a server.
  std::shared_ptr<ProbeDispatch> probe_ = std::make_shared<ProbeDispatch>();
  std::unique_ptr<LanServer> server_;
  std::thread serving_;
};

// The two refusals differ in status as well as in text: this one comes with 401, while the
// local-only one below comes with 200 like any other command error.
const std::string kAuthRequired = R"({"success":false,"error":"Authentication required"})";
const std::string kLocalOnly = R"({"success":false,"error":"Command is local-only"})";

// ---- The router ----

TEST_F(LanServerTest, HealthAnswersWithoutAnythingAndHeadHasNoBody) {
  start();
  const HttpReply r = get("/api/health");
  EXPECT_EQ(r.status, 200);
  // The version is written out here, so a new program version needs this text changed too.
  EXPECT_EQ(r.body, R"({"status":"ok","version":"1.1.0"})");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  const HttpReply head = reply_of(client()->Head("/api/health"));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
}

// The router compares whole paths, letter by letter. An unknown path is 404, a known path with the
// wrong method is 405 with the permitted methods in Allow, and a preflight is answered 200 before
// the path is looked at, which is why even /nowhere succeeds.
TEST_F(LanServerTest, UnknownPathsWrongMethodsAndPreflightsAreAnsweredByTheRouter) {
  start();
  struct Case {
    const char* what;
    std::string method, path;
    int status;
    std::string allow;
  };
  const Case cases[] = {
      {"unknown path", "GET", "/api/nothing", 404, ""},
      {"a prefix is no route", "GET", "/api/health/", 404, ""},
      {"paths are case-sensitive", "POST", "/api/Invoke", 404, ""},
      {"GET on a POST route", "GET", "/api/invoke", 405, "POST"},
      {"PUT on a POST route", "PUT", "/api/auth/login", 405, "POST"},
      {"POST on the health route", "POST", "/api/health", 405, "GET,HEAD"},
      {"preflight of a route", "OPTIONS", "/api/invoke", 200, ""},
      {"preflight of an unknown path", "OPTIONS", "/nowhere", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built by hand and passed to send(), so one loop can carry every method in the table,
    // including OPTIONS.
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    const HttpReply r = reply_of(client()->send(req));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, "");
    // Rows with an empty text check that no Allow header was sent, as header() gives "" for a
    // missing one.
    EXPECT_EQ(r.header("Allow"), c.allow);
    EXPECT_EQ(r.header("Vary"), "origin, access-control-request-method, access-control-request-headers");
  }
  EXPECT_EQ(probe_->started(), 0u);
}

// The allowed origin is matched as a whole and by exact case, and is echoed back, never answered
// with a star. A request without an Origin header is served too, but gets no permission headers.
TEST_F(LanServerTest, CrossOriginRequestsOnlyFromThePageAndTheTestHost) {
  start();
  struct Case {
    const char* origin;  // null: no Origin header
    int status;
    const char* allowed;  // the Access-Control-Allow-Origin answered; null: none
  };
  const Case cases[] = {
      {"varqesh://localhost", 200, "varqesh://localhost"},
      {"http://127.0.0.1:4567", 200, "http://127.0.0.1:4567"},
      {nullptr, 200, nullptr},
      {"http://evil.example", 403, nullptr},
      {"null", 403, nullptr},
      {"varqesh://localhost.evil", 403, nullptr},
      {"VARQESH://LOCALHOST", 403, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin ? c.origin : "no origin");
    httplib::Headers headers;
    if (c.origin) headers.emplace("Origin", c.origin);
    for (const char* method : {"GET", "OPTIONS"}) {
      SCOPED_TRACE(method);
      httplib::Request req;
      req.method = method;
      req.path = "/api/health";
      req.headers = headers;
      if (std::string(method) == "OPTIONS") req.headers.emplace("Access-Control-Request-Method", "GET");
      const HttpReply r = reply_of(client()->send(req));
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.header("Access-Control-Allow-Origin"), c.allowed ? c.allowed : "");
      EXPECT_FALSE(r.header("Access-Control-Allow-Origin") == "*");
      EXPECT_FALSE(r.has_header("Access-Control-Allow-Credentials"));
      // The star for methods and headers belongs to an allowed preflight alone. With no Origin,
      // for example, OPTIONS still answers 200, yet c.allowed is null, so all three permission
      // headers must be missing.
      const bool preflight_allowed = std::string(method) == "OPTIONS" && c.allowed != nullptr;
      EXPECT_EQ(r.header("Access-Control-Allow-Methods"), preflight_allowed ? "*" : "");
      EXPECT_EQ(r.header("Access-Control-Allow-Headers"), preflight_allowed ? "*" : "");
    }
  }
  // A refused origin never reaches a route: the login is not even tried.
  add_user_row(conn(), "clerk", {kCashierRole});
  const HttpReply r =
      post("/api/auth/login", R"({"username":"clerk","password":"pass word"})", {{"Origin", "http://evil.example"}});
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(server_->session_count(), 0u);
}

// ---- Sessions and the authentication routes ----

TEST_F(LanServerTest, LoginGivesASessionWithTheUsersInfoAndANewTokenEachTime) {
  const int64_t clerk = add_user_row(conn(), "clerk", {kCashierRole});
  const int64_t desktop_user = add_user_row(conn(), "desk", {kAdminRole});
  set_local_user(desktop_user);
  start();

  // The spaces around the name are trimmed and the login succeeds. The password gets no such
  // treatment, as the refused logins below show.
  const HttpReply r = login_reply("  clerk ");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  const Json body = Json::parse(r.body);
  const std::string token = body["data"]["token"].get<std::string>();
  // The form of a random UUID: 36 characters in lower case, with a 4 opening the third group and
  // one of 8, 9, a or b opening the fourth.
  EXPECT_TRUE(
      std::regex_match(token, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << token;
  // The envelope keeps its order; everything inside "data" comes in ascending key order.
  const std::string prefix = R"({"success":true,"data":{"session":{"permissions":)";
  // "session" sorts before "token" and "permissions" before "user", so the text up to this point
  // is fixed. The permission and role lists themselves are left open, which is why the body is
  // compared in pieces.
  EXPECT_EQ(r.body.substr(0, prefix.size()), prefix);
  EXPECT_NE(r.body.find(R"("user":{"full_name":null,"id":)" + std::to_string(clerk) +
                        R"(,"is_active":true,"role_ids":[3],"roles":[)"),
            std::string::npos)
      << r.body;
  EXPECT_NE(r.body.find(R"(],"username":"clerk"}},"token":")" + token + R"("}})"), std::string::npos) << r.body;

  const std::string second = login("clerk");
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second, token);
  EXPECT_EQ(server_->session_count(), 2u);
  // The first token is used after the second login, which shows that signing in again does not end
  // the earlier session.
  for (const std::string& t : {token, second})
    EXPECT_EQ(invoke({{"command", "whoami"}}, t).body, R"({"success":true,"data":)" + std::to_string(clerk) + "}");
  // The desktop's login is untouched by a LAN login.
  EXPECT_EQ(current_user_context(), std::optional<int64_t>(desktop_user));
}

TEST_F(LanServerTest, RefusedLoginsAnswer401WithTheCheckText) {
  add_user_row(conn(), "clerk", {kCashierRole});
  add_user_row(conn(), "idle", {kCashierRole}, /*is_active=*/false);
  start();
  struct Case {
    const char* what;
    const char* username;
    const char* password;
    const char* text;
  };
  // A wrong password gives the same text for an active, an inactive and an unknown user. The text
  // about an inactive account comes just with the right password, so the password has to be
  // checked before the active flag.
  const Case cases[] = {
      {"wrong password", "clerk", "wrong", "نام کاربری یا رمز عبور نادرست است"},
      {"the password is not trimmed", "clerk", " pass word ", "نام کاربری یا رمز عبور نادرست است"},
      {"no such user", "nobody", kKnownPassword, "نام کاربری یا رمز عبور نادرست است"},
      {"inactive user", "idle", kKnownPassword, "کاربر غیرفعال است"},
      {"inactive user, wrong password: the account is not given away", "idle", "wrong",
       "نام کاربری یا رمز عبور نادرست است"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpReply r = login_reply(c.username, c.password);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body, Json({{"success", false}, {"error", c.text}}).dump());
  }
  EXPECT_EQ(server_->session_count(), 0u);
}

TEST_F(LanServerTest, LogoutEndsOnlyTheNamedSessionAndAlwaysAnswersLoggedOut) {
  add_user_row(conn(), "clerk", {kCashierRole});
  start();
  const std::string first = login("clerk");
  const std::string second = login("clerk");
  const std::string logged_out = R"({"success":true,"data":{"logged_out":true}})";
  // None of these names a session. The last is a real token without its final character, 35 of 36,
  // so a lookup that accepted a prefix would end the first session and the count below would drop
  // to 1.
  const std::vector<httplib::Headers> harmless = {{},
                                                  {{"X-Session-Token", ""}},
                                                  {{"X-Session-Token", "caf\xc3\xa9"}},
                                                  {{"X-Session-Token", "unknown"}},
                                                  {{"X-Session-Token", first.substr(0, 35)}}};
  for (const httplib::Headers& h : harmless) {
    const HttpReply r = post("/api/auth/logout", "", h, "text/plain");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, logged_out);
  }
  EXPECT_EQ(server_->session_count(), 2u);

  // The header name is in lower case this time, the body is not JSON and its type is text/plain:
  // logout looks at the token and nothing else.
  EXPECT_EQ(post("/api/auth/logout", "ignored", {{"x-session-token", first}}, "text/plain").body, logged_out);
  EXPECT_EQ(invoke({{"command", "whoami"}}, first).status, 401);
  EXPECT_EQ(invoke({{"command", "whoami"}}, second).status, 200);
}

TEST_F(LanServerTest, ASessionEndsWhenItsUserIsDeactivatedDeletedOrGivenANewPassword) {
  add_user_row(conn(), "admin", {kAdminRole});
  const int64_t clerk = add_user_row(conn(), "clerk", {kCashierRole});
  start();
  struct Case {
    const char* what;
    std::string change;
    std::string undo;  // puts the user back as it was, which does not bring the session back
  };
  // Kept so that the undo can restore the very same hash. The user row is then just as it was at
  // login, and a refusal after that must come from the session having ended.
  const std::string hash = testing::known_password_hash();
  const Case cases[] = {
      {"deactivated", "UPDATE users SET is_active = 0 WHERE id = ?1", "UPDATE users SET is_active = 1 WHERE id = ?1"},
      {"new password", "UPDATE users SET password_hash = 'x' WHERE id = ?1",
       "UPDATE users SET password_hash = '" + hash + "' WHERE id = ?1"},
  };
  // Each round opens two sessions: the clerk's, which the change ends, and the administrator's,
  // which has to survive it. Two rounds therefore leave two administrator sessions for the count
  // at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string token = login("clerk");
    const std::string other = login("admin");
    ASSERT_EQ(invoke({{"command", "whoami"}}, token).status, 200);
    sql(c.change, {clerk});
    EXPECT_EQ(invoke({{"command", "whoami"}}, token).body, kAuthRequired);
    sql(c.undo, {clerk});
    EXPECT_EQ(invoke({{"command", "whoami"}}, token).body, kAuthRequired);
    EXPECT_EQ(invoke({{"command", "whoami"}}, other).status, 200);
  }
  const std::string token = login("clerk");
  // The role rows refer to the user, so they go before the user row does.
  sql("DELETE FROM user_roles WHERE user_id = ?1", {clerk});
  sql("DELETE FROM users WHERE id = ?1", {clerk});
  EXPECT_EQ(invoke({{"command", "whoami"}}, token).body, kAuthRequired);
  // Refused sessions were dropped; the administrator's two remain.
  EXPECT_EQ(server_->session_count(), 2u);
  // The refused requests never reached a command: the clerk's only commands are the two before the changes.
  const std::vector<ProbeCall> calls = probe_->calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [&](const ProbeCall& c) { return c.user == clerk; }), 2);
}

TEST_F(LanServerTest, AUsersSessionsAreCappedAndTheOldestEnds) {
  add_user_row(conn(), "clerk", {kCashierRole});
  LanServerOptions options;
  options.sessions_per_user = 2;
  start(options);
  // Declarators in one declaration are initialised from left to right, so the first token does
  // belong to the oldest session. With a cap of 2, the third login pushes it out and leaves the
  // second and third.
  const std::string first = login("clerk"), second = login("clerk"), third = login("clerk");
  EXPECT_EQ(server_->session_count(), 2u);
  EXPECT_EQ(invoke({{"command", "whoami"}}, first).status, 401);
  EXPECT_EQ(invoke({{"command", "whoami"}}, second).status, 200);
  EXPECT_EQ(invoke({{"command", "whoami"}}, third).status, 200);
}

// ---- The invoke route ----

TEST_F(LanServerTest, InvokeStepsRunInOrderLocalOnlyThenTokenThenTheCommandAsTheSessionsUser) {
  const int64_t clerk = add_user_row(conn(), "clerk", {kCashierRole});
  const int64_t desktop_user = add_user_row(conn(), "desk", {kAdminRole});
  set_local_user(desktop_user);
  start();
  const std::string token = login("clerk");
  ASSERT_FALSE(token.empty());
  // The same token in capitals, used to show that tokens are compared by exact case. The cast to
  // unsigned char is there because toupper is undefined for negative values.
  std::string upper = token;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  struct Case {
    const char* what;
    Json request;
    std::string token;
    int status;
    std::string body;
  };
  const std::string whoami = R"({"success":true,"data":)" + std::to_string(clerk) + "}";
  // The order of the steps shows in the pairs. "backup_database" without a token is answered
  // local-only with 200, so that check comes before the token. "Backup_Database" is not on that
  // list, falls through to the token step and gets 401.
  const Case cases[] = {
      {"local-only without a token", {{"command", "backup_database"}}, "", 200, kLocalOnly},
      {"local-only with a valid token",
       {{"command", "set_server_port"}, {"payload", {{"port", 1}}}},
       token,
       200,
       kLocalOnly},
      {"a dialog the page keeps on its own PC", {{"command", "pick_attachment_file"}}, token, 200, kLocalOnly},
      {"a name that is no command of this program", {{"command", "connect_database"}}, token, 200, kLocalOnly},
      {"another letter case is not local-only", {{"command", "Backup_Database"}}, "", 401, kAuthRequired},
      {"unknown name without a token", {{"command", "no_such_command"}}, "", 401, kAuthRequired},
      {"a token that names no session",
       {{"command", "whoami"}},
       "f0f0f0f0-0000-4000-8000-000000000000",
       401,
       kAuthRequired},
      {"token letter case matters", {{"command", "whoami"}}, upper, 401, kAuthRequired},
      {"a token with a byte outside visible ASCII", {{"command", "whoami"}}, token + "\x7f", 401, kAuthRequired},
      {"the command runs as the session's user", {{"command", "whoami"}}, token, 200, whoami},
      {"a command without a result", {{"command", "nothing"}}, token, 200, R"({"success":true,"data":null})"},
      {"a command's error text", {{"command", "fail"}}, token, 200, R"({"success":false,"error":"رکورد یافت نشد"})"},
      {"a fault's own text never reaches the client",
       {{"command", "throw"}},
       token,
       200,
       R"({"success":false,"error":"Internal server error"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpReply r = invoke(c.request, c.token);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
  }
  // Only the last four reached the dispatch, each as the session's user.
  const std::vector<ProbeCall> calls = probe_->calls();
  // The count covers whoami, nothing, fail and throw. The probe records a call before it answers
  // or throws, so the last two are counted although they end in an error.
  ASSERT_EQ(calls.size(), 4u);
  for (const ProbeCall& call : calls) EXPECT_EQ(call.user, std::optional<int64_t>(clerk)) << call.command;
  // Around the commands, the desktop kept its own user.
  EXPECT_EQ(current_user_context(), std::optional<int64_t>(desktop_user));
}

TEST_F(LanServerTest, InvokeRewritesThePayloadsKeysToSnakeCase) {
  const std::string token = start_signed_in();
  struct Case {
    const char* what;
    std::string body;
    std::string payload_seen;
  };
  // Each capital becomes an underscore and its small letter, except that no underscore is put in
  // front of a name: userID gives user_i_d and URL gives u_r_l. When both spellings are present,
  // the value under the snake_case key is kept, here 1 and not 2. Text values such as "camelCase"
  // stay as sent.
  const Case cases[] = {
      {"keys at every depth, texts untouched",
       R"({"command":"whoami","payload":{"contactId":5,"list":[{"fooBar":"camelCase"}],"deep":{"userID":{"URL":1}}}})",
       R"({"contact_id":5,"deep":{"user_i_d":{"u_r_l":1}},"list":[{"foo_bar":"camelCase"}]})"},
      {"the snake_case twin wins", R"({"command":"whoami","payload":{"contact_id":1,"contactId":2}})",
       R"({"contact_id":1})"},
      {"no payload is null", R"({"command":"whoami"})", "null"},
      {"an array payload", R"({"command":"whoami","payload":[{"aB":1},2]})", R"([{"a_b":1},2])"},
      {"the array form of the body", R"(["whoami",{"aB":1}])", R"({"a_b":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, so the check below proves that this request added exactly one call
    // and that back() is that call, not one left from the case before.
    const size_t before = probe_->started();
    EXPECT_EQ(post("/api/invoke", c.body, {{"X-Session-Token", token}}).status, 200);
    ASSERT_EQ(probe_->started(), before + 1);
    EXPECT_EQ(probe_->calls().back().payload.dump(), c.payload_seen);
  }
}

TEST_F(LanServerTest, TheProgramsDispatchServesItsCommandsAndNoOthers) {
  // Has to come before start_signed_in(), which starts the server and fixes its dispatch.
  use_default_dispatch_ = true;
  const std::string token = start_signed_in();
  EXPECT_EQ(invoke({{"command", "get_tags"}}, token).body, R"({"success":true,"data":[]})");
  // This name passes the local-only and token steps and is refused by the dispatch itself. The
  // answer names the command, and comes with success false and not with 401.
  EXPECT_EQ(invoke({{"command", "get_imprest_periods"}}, token).body,
            R"({"success":false,"error":"Unknown command: get_imprest_periods"})");
}

TEST_F(LanServerTest, TwoInvokesAtOnceRunOneAfterTheOtherWhileHealthAnswers) {
  const std::string token = start_signed_in();
  // Each reply is written by its own thread and read after that thread is joined, so they need no
  // lock.
  HttpReply first, second;
  std::thread a([&] { first = invoke({{"command", "hold"}}, token); });
  // Waits until "hold" is inside the dispatch. Without this the second request could reach the
  // request lock first, and the expected order of events would not be certain.
  ASSERT_TRUE(wait_until([&] { return probe_->started() == 1; }));
  std::thread b([&] { second = invoke({{"command", "whoami"}}, token); });
  ASSERT_TRUE(wait_until([&] { return server_->requests_waiting() == 1; }));
  // The second command waits for the first, and the health route does not.
  EXPECT_EQ(get("/api/health").status, 200);
  EXPECT_EQ(post("/api/auth/logout", "", {}, "text/plain").status, 200);
  // Still 1 after the health and logout requests were answered: the second command has arrived, is
  // counted as waiting, and has not been let in.
  EXPECT_EQ(probe_->started(), 1u);
  // Must come before the joins, as the first thread cannot finish while its command is held and
  // the second waits behind it.
  probe_->release();
  a.join();
  b.join();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(probe_->events(), (std::vector<std::string>{"start hold", "end hold", "start whoami", "end whoami"}));
  EXPECT_EQ(probe_->max_running(), 1);
}

// ---- Bodies ----

std::string nested_arrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// An invoke body of exactly `size` bytes.
std::string invoke_body_of_size(size_t size) {
  const std::string head = R"({"command":"whoami","payload":")", tail = R"("})";
  // Fills the payload text up to the wanted size. The fixed parts take 31 and 2 bytes, so 2097152
  // bytes need 2097119 letters. A size below 33 would wrap the unsigned subtraction into a huge
  // length.
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST_F(LanServerTest, InvokeBodiesAreRefusedBeforeAnyStep) {
  const std::string token = start_signed_in();
  struct Case {
    const char* what;
    std::string body;
    std::string content_type;
    httplib::Headers headers;
    int status;  // 401: the body was read and the route went on to the token
  };
  // Most rows carry no token, so a body that was accepted ends in 401 and a refused one in its own
  // status. The command's object is itself one level of nesting, so 127 arrays inside it make 128
  // levels and pass, while 128 arrays make 129 and fail. A repeated unknown key is ignored, but a
  // repeated "command" is refused.
  const Case cases[] = {
      {"JSON with a charset", R"({"command":"whoami"})", "application/json; charset=utf-8", {}, 401},
      {"a +json type", R"({"command":"whoami"})", "application/vnd.varqesh+json", {}, 401},
      {"text/plain", R"({"command":"whoami"})", "text/plain", {}, 415},
      {"no content type", R"({"command":"whoami"})", "", {}, 415},
      {"a compressed body", R"({"command":"whoami"})", "application/json", {{"Content-Encoding", "gzip"}}, 415},
      {"exactly the limit", invoke_body_of_size(2097152), "application/json", {}, 401},
      {"one byte over the limit", invoke_body_of_size(2097153), "application/json", {}, 413},
      {"not JSON", R"({"command":)", "application/json", {}, 400},
      {"an empty body", "", "application/json", {}, 400},
      {"not JSON, with a valid token", "{oops", "application/json", {{"X-Session-Token", token}}, 400},
      {"128 levels", R"({"command":"x","payload":)" + nested_arrays(127) + "}", "application/json", {}, 401},
      {"129 levels", R"({"command":"x","payload":)" + nested_arrays(128) + "}", "application/json", {}, 400},
      {"whatever follows the first value", R"({"command":"whoami"} and more)", "application/json", {}, 401},
      {"the array form", R"(["whoami"])", "application/json", {}, 401},
      {"a further key", R"({"command":"whoami","other":1,"other":2})", "application/json", {}, 401},
      {"not an object or array", R"("whoami")", "application/json", {}, 422},
      {"an empty array", "[]", "application/json", {}, 422},
      {"command missing", R"({"payload":{}})", "application/json", {}, 422},
      {"command null", R"({"command":null})", "application/json", {}, 422},
      {"command a number", R"({"command":5})", "application/json", {}, 422},
      {"command given twice", R"({"command":"a","command":"b"})", "application/json", {}, 422},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table writes its sizes as plain numbers while this branch follows kMaxBodyBytes, so a
    // new limit has to be carried into both size rows.
    if (c.body.size() > kMaxBodyBytes) {
      // Refused before the body is read, while the client is still writing it: read off a bare
      // connection, as a client library that writes the whole body first gets no answer.
      ASSERT_TRUE(c.headers.empty());
      const std::string request = "POST /api/invoke HTTP/1.1\r\nHost: x\r\nContent-Type: " + c.content_type +
                                  "\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body;
      const testing::RawReply r = testing::exchange_until_closed(server_->port(), request);
      EXPECT_EQ(r.status, c.status);
      EXPECT_NE(r.head.find("\r\nContent-Type: text/plain; charset=utf-8"), std::string::npos) << r.head;
      EXPECT_FALSE(r.body.empty());
      continue;
    }
    httplib::Request req;
    req.method = "POST";
    req.path = "/api/invoke";
    req.headers = c.headers;
    if (!c.content_type.empty()) req.headers.emplace("Content-Type", c.content_type);
    req.body = c.body;
    const HttpReply r = reply_of(client()->send(req));
    EXPECT_EQ(r.status, c.status);
    // 401 is left out because its body is the JSON envelope. The refusals of a body itself, 400,
    // 415 and 422 here, are plain text.
    if (c.status != 401) {
      EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_FALSE(r.body.empty());
    }
  }
  // Holds although one case carried a valid token: a body that cannot be read stops the request
  // before the command step.
  EXPECT_EQ(probe_->started(), 0u);
}

TEST_F(LanServerTest, LoginBodiesFollowTheSameRules) {
  add_user_row(conn(), "clerk", {kCashierRole});
  start();
  // An unknown key is ignored, and the next line gives the fields by position in an array. A known
  // key given twice is an error, as it is for the invoke route.
  EXPECT_EQ(post("/api/auth/login", R"({"username":"clerk","password":"pass word","remember":true})").status, 200);
  EXPECT_EQ(post("/api/auth/login", R"(["clerk","pass word"])").status, 200);
  const HttpReply twice = post("/api/auth/login", R"({"username":"clerk","username":"x","password":"pass word"})");
  EXPECT_EQ(twice.status, 422);
  // A number where the password belongs is refused, and the refusal must not repeat the value,
  // since it may be part of what the user typed as a password.
  const HttpReply wrong_type = post("/api/auth/login", R"({"username":"clerk","password":12345})");
  EXPECT_EQ(wrong_type.status, 422);
  EXPECT_EQ(wrong_type.body.find("12345"), std::string::npos) << "a password's place is never quoted";
  EXPECT_EQ(post("/api/auth/login", R"({"username":"clerk","password":"pass word"})", {}, "text/plain").status, 415);
}

// ---- The reset with a recovery code ----

// Puts a probe in the command table in place of the reset command (the users area declares the
// real one), and the real one back afterwards.
class ResetProbe {
 public:
  static constexpr const char* kName = "reset_admin_password_with_recovery_code";
  ResetProbe() {
    // The entry is copied before it is removed, because the pointer leads into the table. If no
    // such command was registered, saved_ stays empty and the destructor just takes the probe out.
    if (const CommandEntry* real = CommandTable::global().find(kName)) {
      saved_ = *real;
      CommandTable::global().remove(kName);
    }
    CommandEntry probe{kName,
                       CommandKind::Async,
                       {"payload"},
                       [this](AppHandle&, const Json& args) -> Reply {
                         // The handler runs on a server thread while the test reads through the
                         // getters below, so both sides take the mutex.
                         std::lock_guard<std::mutex> lock(mutex_);
                         seen_args_ = args;
                         seen_user_ = current_user_context();
                         // Every code but this one throws an AppError, whose text is meant for the
                         // user and so reaches the client, unlike the text of other exceptions.
                         if (args["payload"]["recovery_code"] != "GOOD-CODE-123")
                           throw AppError("کد بازیابی نامعتبر است");
                         return Reply(true, nullptr, {});
                       },
                       nullptr,
                       LanParamForm::Wrapper,
                       "payload",
                       nullptr,
                       {},
                       LanSide::Unserved,
                       nullptr,
                       {},
                       {},
                       {},
                       nullptr};
    CommandTable::global().add(std::move(probe));
  }
  ~ResetProbe() {
    // The probe leaves first, so the table does not hold two entries of one name when the real
    // command is put back.
    CommandTable::global().remove(kName);
    if (saved_) CommandTable::global().add(std::move(*saved_));
  }
  Json seen_args() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_args_;
  }
  std::optional<int64_t> seen_user() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_user_;
  }

 private:
  std::optional<CommandEntry> saved_;
  std::mutex mutex_;
  Json seen_args_;
  // Starts at -1, which is no user's id, so an empty value afterwards proves that the handler ran
  // and saw nobody signed in.
  std::optional<int64_t> seen_user_ = -1;
};

TEST_F(LanServerTest, ResetRunsTheUsersCommandWithNobodySignedInAndAlwaysAnswers200) {
  const int64_t desk = add_user_row(conn(), "desk", {kAdminRole});
  // Somebody is signed in on the desktop, so the empty user seen by the handler shows that the
  // route takes the command out of the desktop user's scope and does not merely inherit an empty
  // one.
  set_local_user(desk);
  ResetProbe probe;
  start();
  const HttpReply refused =
      post("/api/auth/reset-with-recovery-code", R"({"recovery_code":"WRONG","new_password":"abcd"})");
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(refused.body, R"({"success":false,"error":"کد بازیابی نامعتبر است"})");
  // The route wraps the two fields in a "payload" object, with their values as sent.
  EXPECT_EQ(probe.seen_args().dump(), R"({"payload":{"recovery_code":"WRONG","new_password":"abcd"}})");
  EXPECT_EQ(probe.seen_user(), std::nullopt);

  const HttpReply done = post("/api/auth/reset-with-recovery-code", R"(["GOOD-CODE-123"," new pass "])");
  EXPECT_EQ(done.status, 200);
  // The command itself returns null, and the route puts its own {"reset":true} in its place.
  EXPECT_EQ(done.body, R"({"success":true,"data":{"reset":true}})");
  EXPECT_EQ(probe.seen_args()["payload"]["new_password"], " new pass ");
  // The 200 for a refused reset applies to bodies that could be read. A missing field is still
  // answered 422, before the command is run.
  EXPECT_EQ(post("/api/auth/reset-with-recovery-code", R"({"recovery_code":"x"})").status, 422);
  EXPECT_EQ(current_user_context(), std::optional<int64_t>(desk));
  // Stopped here and not in TearDown, because the probe is a local object that its handler points
  // to. It is destroyed when this test body ends, which is before TearDown runs.
  stop_server();
}

TEST_F(LanServerTest, ResetReachesTheUsersAreasOwnCommand) {
  ASSERT_NE(CommandTable::global().find(ResetProbe::kName), nullptr);
  start();
  // The new password has four characters with its spaces and two without, and is refused as
  // shorter than four, so the command does not count the spaces. The route passed them on
  // unchanged in the test above.
  const HttpReply r = post("/api/auth/reset-with-recovery-code", R"({"recovery_code":"x","new_password":" ab "})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(without_zwnj(r.body), R"({"success":false,"error":"رمز عبور باید حداقل ۴ کاراکتر باشد"})");
}

// ---- The failure throttle ----

TEST_F(LanServerTest, RepeatedFailedLoginsAreShutOutWithoutWaitingForTheRequestLock) {
  add_user_row(conn(), "clerk", {kCashierRole});
  // Seconds on a clock the test moves by hand. It is atomic because server threads read it while
  // the test advances it, and shared so that the options' copy of the clock keeps it alive.
  auto fake_now = std::make_shared<std::atomic<int64_t>>(1'000'000);
  LanServerOptions options;
  options.clock = [fake_now] { return std::chrono::steady_clock::time_point(std::chrono::seconds(fake_now->load())); };
  start(options);
  const std::string shut_out = R"({"success":false,"error":"تلاشهای ناموفق زیاد بود؛ لطفاً کمی بعد دوباره تلاش کنید"})";

  // Five failures are free. The sixth try, at the same clock time, is turned away with 429 and a
  // delay of one second.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(login_reply("clerk", "guess").status, 401) << i;
  HttpReply r = login_reply("clerk", "guess");
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(without_zwnj(r.body), shut_out);
  EXPECT_EQ(r.header("Retry-After"), "1");
  EXPECT_EQ(login_reply("clerk").status, 429) << "the right password waits too";

  // The delay doubles with each further failure.
  fake_now->fetch_add(1);
  // One second later a try is let in again. Its failure is the sixth, so the delay grows from 1 to
  // 2 seconds, and one further second is not yet enough.
  EXPECT_EQ(login_reply("clerk", "guess").status, 401);
  r = login_reply("clerk");
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.header("Retry-After"), "2");
  fake_now->fetch_add(1);
  EXPECT_EQ(login_reply("clerk").status, 429);

  // A shut-out address is answered at once, even while a command holds the request lock.
  const std::string token = [&] {
    // The third second in all, which ends the two-second delay, so the right password is accepted
    // now.
    fake_now->fetch_add(1);
    return login("clerk");
  }();
  ASSERT_FALSE(token.empty());
  std::thread holder([&] { invoke({{"command", "hold"}}, token); });
  ASSERT_TRUE(wait_until([&] { return probe_->started() == 1; }));
  fake_now->fetch_add(1);
  std::thread guess([&] { login_reply("clerk", "guess"); });  // fails once the lock is free
  // The guess has passed the throttle and is queued behind the held command. It counts as an
  // attempt under way until it gets its turn.
  ASSERT_TRUE(wait_until([&] { return server_->requests_waiting() == 1; }));
  // The earlier successful login has not cleared the failures: if it had, five attempts at once
  // would be allowed and this one would queue too. An answer of 429 while the lock is held also
  // shows that the throttle is asked before the lock.
  EXPECT_EQ(login_reply("clerk").status, 429) << "one attempt at a time once the free ones are used up";
  // The reset route shares the count with the login route, so failures on one shut out the other.
  EXPECT_EQ(post("/api/auth/reset-with-recovery-code", R"({"recovery_code":"x","new_password":"abcd"})").status, 429);
  probe_->release();
  holder.join();
  guess.join();
  // The guess has failed by now and started a new delay, and the clock has not moved since.
  EXPECT_EQ(login_reply("clerk").status, 429);

  // Quiet for 15 minutes: forgotten.
  fake_now->fetch_add(15 * 60);
  EXPECT_FALSE(login("clerk").empty());
}

TEST(FailureThrottle, CountsPerAddressAndOnlyAsManyAttemptsAtOnceAsFailuresAreLeft) {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  FailureThrottle throttle([&] { return now; });
  // An attempt that goes out of scope without succeeded() counts as a failure, so this loop leaves
  // four failures behind, one short of the five free ones.
  for (int i = 0; i < 4; ++i) {
    FailureThrottle::Attempt a(throttle, "10.0.0.1");
    ASSERT_TRUE(a.allowed());
  }
  {
    // One free failure left: one attempt at a time.
    FailureThrottle::Attempt first(throttle, "10.0.0.1");
    EXPECT_TRUE(first.allowed());
    FailureThrottle::Attempt second(throttle, "10.0.0.1");
    EXPECT_FALSE(second.allowed());
    FailureThrottle::Attempt elsewhere(throttle, "10.0.0.2");
    EXPECT_TRUE(elsewhere.allowed());
    // Without this call the other address would be charged a failure at the end of the block.
    elsewhere.succeeded();
  }
  FailureThrottle::Attempt shut(throttle, "10.0.0.1");
  EXPECT_FALSE(shut.allowed());
  // One second is the delay after the fifth failure. "first" was that fifth one, and the refused
  // "second" was not charged, or the delay would already be two seconds.
  EXPECT_EQ(shut.retry_after(), std::chrono::seconds(1));
  // The delay stops growing at five minutes.
  for (int i = 0; i < 20; ++i) {
    // The longest delay is enough to get in after any number of failures, and short of the quiet
    // time after which they are forgotten. From one second the delay doubles to 256 after eight
    // more failures, and the ninth would pass the cap of 300, so twenty rounds reach it with room
    // to spare.
    now += FailureThrottle::kLongestDelay;
    FailureThrottle::Attempt a(throttle, "10.0.0.1");
    ASSERT_TRUE(a.allowed()) << i;
  }
  FailureThrottle::Attempt capped(throttle, "10.0.0.1");
  EXPECT_EQ(capped.retry_after(), FailureThrottle::kLongestDelay);
}

TEST(RequestLock, WaitersGetTheirTurnsInTheOrderTheyAsked) {
  RequestLock lock;
  std::mutex order_mutex;
  std::condition_variable released_changed;
  bool released = false;
  std::vector<int> order;
  // The first turn holds the lock until released; the others queue behind it, each from a thread of
  // its own, as requests of several connections do.
  lock.queue([&] {
    // queue() returns before its turn has finished: this turn blocks here until the test's own
    // thread, which called queue(), sets released further down.
    std::unique_lock<std::mutex> guard(order_mutex);
    released_changed.wait(guard, [&] { return released; });
  });
  for (int i = 0; i < 5; ++i) {
    // Each asking thread is joined at once and its turn is seen waiting before the next one asks,
    // which fixes the order. The thread is gone before its turn runs, so i is captured by value
    // and the turn must not depend on the thread that queued it.
    std::thread([&, i] {
      lock.queue([&, i] {
        std::lock_guard<std::mutex> guard(order_mutex);
        order.push_back(i);
      });
    }).join();
    // The turn that is running is not counted: with the first one held, the count goes 1, 2, 3, 4,
    // 5 as the others are added.
    ASSERT_TRUE(wait_until([&] { return lock.waiting() == static_cast<size_t>(i + 1); }));
  }
  {
    std::lock_guard<std::mutex> guard(order_mutex);
    EXPECT_TRUE(order.empty()) << "a turn ran while the lock was held";
    released = true;
  }
  released_changed.notify_all();
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> guard(order_mutex);
    return order.size() == 5;
  }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(lock.waiting(), 0u);
}

// A thread that finds the lock free runs its turn itself; a turn queued meanwhile waits for it, and
// while a turn runs or waits, nobody else runs one at once.
TEST(RequestLock, AFreeLockRunsTheTurnOnTheCallingThreadAndQueuedTurnsWaitForIt) {
  RequestLock lock;
  std::mutex m;
  std::condition_variable changed;
  // "held" tells the test that a turn has begun, and "released" tells that turn to end. Both are
  // guarded by m, as is the order list.
  bool held = false, released = false;
  std::vector<std::string> order;
  const auto note = [&](const std::string& what) {
    std::lock_guard<std::mutex> guard(m);
    order.push_back(what);
    changed.notify_all();
  };
  const auto hold_until_released = [&] {
    std::unique_lock<std::mutex> guard(m);
    held = true;
    changed.notify_all();
    changed.wait(guard, [&] { return released; });
  };
  const auto release = [&] {
    std::lock_guard<std::mutex> guard(m);
    released = true;
    changed.notify_all();
  };

  // Free: run here, at once.
  std::thread::id ran_on;
  // run_if_free returns after the turn has run, so ran_on can be read right away without a lock.
  EXPECT_TRUE(lock.run_if_free([&] { ran_on = std::this_thread::get_id(); }));
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  // Held by a turn run at once: a queued turn waits for it, and nobody runs one at once meanwhile.
  std::thread holder([&] {
    EXPECT_TRUE(lock.run_if_free([&] {
      hold_until_released();
      note("first");
    }));
  });
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> guard(m);
    return held;
  }));
  // Returns at once although the lock is held. The turn then runs later, once the holder has
  // finished.
  lock.queue([&] { note("queued"); });
  bool ran_at_once = false;
  EXPECT_FALSE(lock.run_if_free([&] { ran_at_once = true; }));
  // The refused run_if_free leaves nothing behind in the queue, so the one waiting turn is the
  // queued one.
  EXPECT_EQ(lock.waiting(), 1u);
  release();
  holder.join();
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> guard(m);
    return order.size() == 2;
  }));
  // "first" is noted after the hold ends but still inside the holder's turn, so "queued" could
  // come before it just if the two turns overlapped.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "queued"}));
  EXPECT_FALSE(ran_at_once);

  // Held by a queued turn: refused too; free again once it ends.
  {
    std::lock_guard<std::mutex> guard(m);
    // Both flags can be reset here because both earlier turns have noted their end, so nobody is
    // still waiting on the old values.
    held = released = false;
  }
  lock.queue([&] { hold_until_released(); });
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard<std::mutex> guard(m);
    return held;
  }));
  EXPECT_FALSE(lock.run_if_free([&] { ran_at_once = true; }));
  release();
  // Polled, because the queued turn ends on another thread some time after release(). The first
  // call that finds the lock free runs the empty turn and answers true.
  ASSERT_TRUE(wait_until([&] { return lock.run_if_free([] {}); }));
  EXPECT_FALSE(ran_at_once);
}

// ---- The port ----

// A plain listening socket on 127.0.0.1, as another program would hold the port.
class OtherProgramsSocket {
 public:
  OtherProgramsSocket() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, and getsockname below reads back which one it
    // was.
    addr.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0) {
      throw std::runtime_error("cannot listen");
    }
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~OtherProgramsSocket() { ::close(fd_); }
  uint16_t port() const { return port_; }
  // True when a connection made to the port arrives here.
  bool receives_connections() const {
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port_);
    // The kernel completes a connection to a listening socket by queueing it, so one thread can
    // connect first and accept afterwards.
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // accept is called only when the connection was made, since it would otherwise block with
    // nothing in the queue.
    const int accepted = connected ? ::accept(fd_, nullptr, nullptr) : -1;
    if (accepted >= 0) ::close(accepted);
    ::close(client);
    return accepted >= 0;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

TEST_F(LanServerTest, APortHeldByAnotherProgramIsNotShared) {
  OtherProgramsSocket other;
  // Tried on the loopback address and on all interfaces, because the wildcard address overlaps the
  // loopback one and must be refused as well.
  for (const char* host : {"127.0.0.1", "0.0.0.0"}) {
    SCOPED_TRACE(host);
    LanServerOptions options;
    options.host = host;
    options.port = other.port();
    LanServer server(app_, options);
    std::string error;
    EXPECT_FALSE(server.bind(error));
    EXPECT_EQ(error, "Address already in use");
  }
  // The other program keeps its port and its connections after both refused binds.
  EXPECT_TRUE(other.receives_connections());
}

TEST_F(LanServerTest, StartUpsServerWritesTheBindFailureAndTheProgramGoesOn) {
  OtherProgramsSocket other;
  ::testing::internal::CaptureStderr();
  start_lan_server(app_, other.port());
  stop_lan_server();  // waits for the server's thread, which ends after the failed bind
  const std::string written = ::testing::internal::GetCapturedStderr();
  // Looked for inside the captured text, so other lines on the error stream do not disturb the
  // check. The capture is read after stop_lan_server() has returned, when the server's thread can
  // write no more.
  EXPECT_NE(written.find("Failed to bind HTTP server: Address already in use\n"), std::string::npos) << written;
  EXPECT_TRUE(other.receives_connections());
}

TEST_F(LanServerTest, StopEndsServingAndFreesThePort) {
  start();
  // Read before the stop, because stop_server() destroys the server that knows it.
  const uint16_t port = server_->port();
  EXPECT_EQ(get("/api/health").status, 200);
  stop_server();
  LanServerOptions options;
  options.host = "127.0.0.1";
  options.port = port;
  LanServer again(app_, options);
  std::string error;
  // The same port is bound again straight away, although a connection to it was in use a moment
  // ago. This server is bound but not served, which is enough to show that the port is free.
  EXPECT_TRUE(again.bind(error)) << error;
}

}  // namespace
}  // namespace varqesh
