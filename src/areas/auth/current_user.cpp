// The current user: one process-wide local slot behind its own mutex, and a thread-local chain of
// remote scopes.
#include "areas/auth/current_user.h"

#include <cassert>
#include <mutex>

namespace varqesh {

namespace {

std::mutex local_mutex;
std::optional<int64_t> local_user;

// The innermost remote scope of this thread, or null outside every scope.
thread_local RemoteUserScope* innermost_scope = nullptr;

}  // namespace

RemoteUserScope::RemoteUserScope(std::optional<int64_t> user) : user_(user), outer_(innermost_scope) {
  innermost_scope = this;
}

RemoteUserScope::~RemoteUserScope() {
  assert(innermost_scope == this);
  innermost_scope = outer_;
}

std::optional<int64_t> current_user_context() {
  if (innermost_scope != nullptr) return innermost_scope->user_;
  std::lock_guard<std::mutex> lock(local_mutex);
  return local_user;
}

void set_local_user(std::optional<int64_t> user) {
  std::lock_guard<std::mutex> lock(local_mutex);
  local_user = user;
}

void record_login(int64_t user) {
  if (innermost_scope != nullptr) {
    innermost_scope->user_ = user;
  } else {
    set_local_user(user);
  }
}

void record_logout() {
  if (innermost_scope != nullptr) {
    innermost_scope->user_.reset();
  } else {
    set_local_user(std::nullopt);
  }
}

}  // namespace varqesh
