// The application handle: what every command receives. It owns the shared database state once the
// setup routine has registered it, and the services that the desktop shell (or the test page host)
// provides to the commands, such as dialogs and opening things with the system.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "db/state.h"
#include "util/error.h"

namespace varqesh {

class Services;

class AppHandle {
 public:
  AppHandle() = default;
  AppHandle(const AppHandle&) = delete;
  AppHandle& operator=(const AppHandle&) = delete;

  // The registered state, or null before setup has registered it.
  DbState* db_state_if_registered() const { return db_.load(std::memory_order_acquire); }

  // The registered state. Commands run only after setup, so a missing state is a program error.
  DbState& db_state() const {
    DbState* s = db_state_if_registered();
    if (!s) throw AppError("database state is not registered");
    return *s;
  }

  // Locks the shared connection for one command's whole run.
  DbState::Guard lock_db() const { return db_state().lock(); }

  // Registers the state, or swaps the connection into the registered one. `while_locked` runs just
  // before, under the state's lock (DbState::swap); if it throws, nothing is installed.
  void install_connection(std::unique_ptr<Connection> conn, const std::function<void()>& while_locked = {});

  // The shell's dialogs and file manager (app/services.h); null when none is installed. The
  // installer keeps the object alive for as long as commands may run.
  Services* services() const { return services_.load(std::memory_order_acquire); }
  void set_services(Services* services) { services_.store(services, std::memory_order_release); }

 private:
  std::mutex install_mutex_;
  std::unique_ptr<DbState> owned_;
  std::atomic<DbState*> db_{nullptr};
  std::atomic<Services*> services_{nullptr};
};

}  // namespace varqesh
