// The current user: the desktop's local user against the remote scopes that LAN commands run in,
// on one thread and on two threads at once, with real commands on a real book.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "areas/auth/current_user.h"
#include "dispatch/dispatcher.h"
#include "support/temp_home.h"
#include "support/users.h"

namespace varqesh {
namespace {

using User = std::optional<int64_t>;

// The local user is process-wide: every test starts and ends without a login.
class CurrentUser : public ::testing::Test {
 protected:
  void SetUp() override { set_local_user(std::nullopt); }
  void TearDown() override { set_local_user(std::nullopt); }
};

TEST_F(CurrentUser, ScopesAndTheLocalUserOnOneThread) {
  struct Case {
    const char* what;
    // The returned value is made before the local objects of the lambda are destroyed, so a case
    // that returns inside a scope still reports that scope's user.
    std::function<User()> run;  // gives the current user at the moment the case looks
    User expected;
  };
  const Case cases[] = {
      {"no login, no scope", [] { return current_user_context(); }, std::nullopt},
      {"a desktop login",
       [] {
         set_local_user(7);
         return current_user_context();
       },
       7},
      {"a scope hides the local user",
       [] {
         set_local_user(7);
         RemoteUserScope scope(3);
         return current_user_context();
       },
       3},
      {"the local user is back once the scope ends",
       [] {
         // The braces end the scope at once, so what is read next is the state its destructor left
         // behind.
         set_local_user(7);
         { RemoteUserScope scope(3); }
         return current_user_context();
       },
       7},
      {"a scope without a user is none, not the local user",
       [] {
         set_local_user(7);
         // An empty scope still counts as a scope. If it fell through to the local user, a remote
         // command without a login would run as user 7 of the desktop.
         RemoteUserScope scope(std::nullopt);
         return current_user_context();
       },
       std::nullopt},
      {"a local logout during a scope does not change the scope's user",
       [] {
         set_local_user(7);
         RemoteUserScope scope(3);
         set_local_user(std::nullopt);
         return current_user_context();
       },
       3},
      {"... and the local user is none after it",
       [] {
         set_local_user(7);
         {
           RemoteUserScope scope(3);
           // The logout happens while the scope hides the local user. It must not be undone when
           // the scope ends, so the scope cannot simply save 7 and write it back.
           set_local_user(std::nullopt);
         }
         return current_user_context();
       },
       std::nullopt},
      {"an inner scope hides the outer one",
       [] {
         RemoteUserScope outer(3);
         // Scopes nest like a stack: the newest one answers, and its end uncovers the one before
         // it.
         RemoteUserScope inner(4);
         return current_user_context();
       },
       4},
      {"the outer scope is back once the inner one ends",
       [] {
         RemoteUserScope outer(3);
         { RemoteUserScope inner(4); }
         return current_user_context();
       },
       3},
      {"a login inside a scope names the scope's user",
       [] {
         RemoteUserScope scope(std::nullopt);
         // record_login writes to the scope in force on this thread, here from none to 5; without
         // a scope it sets the local user, as in the desktop case further down.
         record_login(5);
         return current_user_context();
       },
       5},
      {"a login inside a scope leaves the local user alone",
       [] {
         set_local_user(7);
         {
           RemoteUserScope scope(std::nullopt);
           record_login(5);
         }
         return current_user_context();
       },
       7},
      {"a logout inside a scope leaves the local user alone",
       [] {
         set_local_user(7);
         {
           RemoteUserScope scope(3);
           // Clears the scope's 3 and leaves the local 7, which shows again after the braces.
           record_logout();
         }
         return current_user_context();
       },
       7},
      {"a logout inside a scope empties the scope's user",
       [] {
         RemoteUserScope scope(3);
         record_logout();
         return current_user_context();
       },
       std::nullopt},
      {"a desktop login and logout",
       [] {
         record_login(8);
         record_logout();
         return current_user_context();
       },
       std::nullopt},
      {"a remote command that fails leaves nothing behind",
       [] {
         set_local_user(7);
         try {
           RemoteUserScope scope(3);
           // Unwinding destroys the scope before the handler runs, so the local user is back by
           // the time it is read.
           throw std::runtime_error("abandoned");
         } catch (const std::runtime_error&) {
         }
         return current_user_context();
       },
       7},
  };
  for (const Case& c : cases) {
    // Many cases leave a local user behind, so each one starts from no login again.
    set_local_user(std::nullopt);
    EXPECT_EQ(c.run(), c.expected) << c.what;
  }
}

// One step after another between two threads: each waits for its turn.
class Turns {
 public:
  void wait_for(int turn) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping and after each wake-up, so a turn passed early is
    // not lost and a spurious wake-up does no harm. It tests for equality, so a turn has to be
    // taken before the next number is set.
    changed_.wait(lock, [&] { return turn_ == turn; });
  }
  // The number changes under the mutex, so a waiter cannot miss it between its test and its sleep.
  // Notifying after the unlock spares the woken thread a wait for the mutex.
  void pass_to(int turn) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      turn_ = turn;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Zero is the state before the first hand-over, and nobody waits for it.
  int turn_ = 0;
};

// Adds three users and a category to the book, so that real commands can show whom they run as:
// session_user() by name, add_expense_created_by() by the id stored in the row.
class CurrentUserOnABook : public testing::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    set_local_user(std::nullopt);
    desk_ = testing::add_user_row(conn(), "desk", {3});
    remote_ = testing::add_user_row(conn(), "remote", {6});
    other_ = testing::add_user_row(conn(), "other", {5});
    conn().execute("INSERT INTO expense_categories (name, parent_id) VALUES ('test', NULL)");
    category_ = conn().last_insert_rowid();
  }
  void TearDown() override { set_local_user(std::nullopt); }

  // The user named by get_session_info, run as the page would run it.
  std::string session_user() {
    const Reply r = run_command_blocking(app_, "get_session_info", Json::object());
    // A failed command becomes text as well, so the comparison in the test fails and shows the
    // reason.
    if (!r.ok) return "error: " + r.error;
    return r.value["user"].is_null() ? "none" : r.value["user"]["username"].get<std::string>();
  }
  // Adds an expense through the command; gives the created_by stored with it.
  User add_expense_created_by() {
    const Json args = {{"expense", {{"expense_date", "2024-03-01"}, {"category_id", category_}, {"amount", 10}}}};
    const Reply r = run_command_blocking(app_, "add_expense", args);
    if (!r.ok) ADD_FAILURE() << r.error;
    auto db = app_.lock_db();
    // A NULL created_by is read as an empty optional, which is how an expense added without a
    // login is told from one added by a user.
    return db->query_row("SELECT created_by FROM expenses WHERE id = ?1", {r.value.get<int64_t>()},
                         [](const Row& row) { return row.opt_integer(0); });
  }
  Reply login(const std::string& name) {
    return run_command_blocking(app_, "login",
                                {{"payload", {{"username", name}, {"password", testing::kKnownPassword}}}});
  }

  int64_t desk_ = 0, remote_ = 0, other_ = 0, category_ = 0;
};

TEST_F(CurrentUserOnABook, ARemoteCommandAndADesktopCommandInterleaved) {
  ASSERT_TRUE(login("desk").ok);
  Turns turns;
  std::string remote_seen_first, remote_seen_after_login, remote_seen_after_logout;
  User remote_created_by;
  // The even turns belong to this thread and the odd ones to the desktop. Its scope stays open
  // from before turn 1 until after turn 5 is passed, so the desktop's checks in between run during
  // a remote command.
  std::thread lan([&] {
    RemoteUserScope scope(remote_);
    remote_seen_first = session_user();
    turns.pass_to(1);
    turns.wait_for(2);
    // Runs after the desktop has added its own expense while this scope was open, so a user mixed
    // up between the threads would show in the stored id.
    remote_created_by = add_expense_created_by();
    // A login carried out inside the remote command names that command's user only.
    EXPECT_TRUE(login("other").ok);
    remote_seen_after_login = session_user();
    turns.pass_to(3);
    turns.wait_for(4);
    EXPECT_TRUE(run_command_blocking(app_, "logout", Json::object()).ok);
    remote_seen_after_logout = session_user();
    turns.pass_to(5);
  });

  turns.wait_for(1);
  // The remote command is in progress; the desktop's commands still run as the desktop's user.
  EXPECT_EQ(session_user(), "desk");
  EXPECT_EQ(add_expense_created_by(), desk_);
  turns.pass_to(2);
  turns.wait_for(3);
  EXPECT_EQ(session_user(), "desk") << "a login inside a remote command changed the desktop's login";
  turns.pass_to(4);
  turns.wait_for(5);
  EXPECT_EQ(session_user(), "desk") << "a logout inside a remote command ended the desktop's login";
  // The remote_ results above are plain variables written by the other thread; joining first is
  // what makes reading them below well defined.
  lan.join();

  EXPECT_EQ(remote_seen_first, "remote");
  EXPECT_EQ(remote_created_by, remote_);
  EXPECT_EQ(remote_seen_after_login, "other");
  EXPECT_EQ(remote_seen_after_logout, "none");
  // The remote scope has ended by now, and the desktop's login is still in place after the remote
  // login and logout.
  EXPECT_EQ(current_user_context(), desk_);
}

TEST_F(CurrentUserOnABook, DesktopCommandsOnTheWorkersSeeTheLocalUserDuringARemoteScope) {
  ASSERT_TRUE(login("desk").ok);
  RemoteUserScope scope(remote_);  // this thread is carrying out a remote command
  std::promise<Reply> answered;
  // Unlike session_user(), this hands the command to a worker thread, which must not take over the
  // scope of the thread that asked.
  dispatch_command(app_, "get_session_info", Json::object(), [&](Reply r) { answered.set_value(std::move(r)); });
  // Waits for the answer while the scope is still open, so the worker's command falls wholly
  // within it.
  const Reply desktop = answered.get_future().get();
  ASSERT_TRUE(desktop.ok) << desktop.error;
  EXPECT_EQ(desktop.value["user"]["username"], "desk");
  // The same command run from this thread does see the scope, so the difference lies in where it
  // is carried out.
  EXPECT_EQ(session_user(), "remote");
}

TEST_F(CurrentUserOnABook, AddedRecordsNameNobodyWithoutALogin) {
  EXPECT_EQ(add_expense_created_by(), std::nullopt);
  RemoteUserScope scope(std::nullopt);  // a LAN login or reset: no user yet
  // The login fills the empty scope, so the rest of the same remote command already runs as desk.
  ASSERT_TRUE(login("desk").ok);
  EXPECT_EQ(current_user_context(), desk_);
}

}  // namespace
}  // namespace varqesh
