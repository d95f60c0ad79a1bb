// The current user: the user on whose behalf the running command works. Bodies read it for their
// permission checks and to fill `created_by`.
//
// The user belongs to the command, not to the process. Two sources feed it:
//  - the local user, the login of this PC's desktop, kept once for the whole process: set by a
//    desktop login, emptied by a desktop logout;
//  - a remote scope, which the LAN server opens around each remote command (and around a LAN login
//    or password reset) on the thread that runs it, naming the LAN session's user or no user.
// A thread inside a remote scope sees the scope's user, even when that is none; every other thread
// (the main loop, the workers that run the desktop's commands) sees the local user. So a desktop
// command that runs while a remote command is in progress still sees the desktop's login, and the
// remote command sees only its session's user.
//
// A scope is a guard on the stack of the thread that runs the remote command: it ends when that
// frame unwinds, also when the command fails or is abandoned, and leaves nothing behind on the
// thread. The remote command must therefore run on the scope's thread (run_command_blocking runs
// an asynchronous command in place); a scope never follows work handed to another thread. Scopes
// nest: an inner one hides the outer one until it ends.
//
// A login or logout inside a remote scope changes only that scope's user, for the rest of the
// scope; the desktop's login is never touched from a remote command.
#pragma once

#include <cstdint>
#include <optional>

namespace varqesh {

// The user of the calling thread's command: the innermost remote scope's user, else the local user.
// Never fails.
std::optional<int64_t> current_user_context();

// Stores the desktop's local user (a user id at login, none at logout). Remote scopes keep their
// own user whatever the local user becomes.
void set_local_user(std::optional<int64_t> user);

// Records a successful login: the scope's user inside a remote scope, else the local user.
void record_login(int64_t user);
// Records a logout the same way: the scope's user inside a remote scope, else the local user.
void record_logout();

// A remote command's user for as long as the guard lives on this thread. Not copyable or movable;
// destroyed on the thread that made it, in reverse order of making.
class RemoteUserScope {
 public:
  explicit RemoteUserScope(std::optional<int64_t> user);
  ~RemoteUserScope();
  RemoteUserScope(const RemoteUserScope&) = delete;
  RemoteUserScope& operator=(const RemoteUserScope&) = delete;

 private:
  friend std::optional<int64_t> current_user_context();
  friend void record_login(int64_t user);
  friend void record_logout();

  std::optional<int64_t> user_;
  RemoteUserScope* outer_;
};

}  // namespace varqesh
