// The shared database state: the one connection of the program behind one blocking lock. Every
// command body holds the lock for its whole run. A body that fails releases it like any other
// (scoped guard), so a failure never leaves the lock unusable.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "db/sqlite.h"

namespace varqesh {

class DbState {
 public:
  explicit DbState(std::unique_ptr<Connection> conn) : conn_(std::move(conn)) {}

  // Holds the lock while alive and gives the connection.
  class Guard {
   public:
    explicit Guard(DbState& s) : lock_(s.mutex_), conn_(*s.conn_) {}
    Connection& conn() { return conn_; }
    Connection* operator->() { return &conn_; }

   private:
    std::unique_lock<std::mutex> lock_;
    Connection& conn_;
  };

  Guard lock() { return Guard(*this); }

  // Waits for the running holder, then puts `conn` in place of the current connection, which is closed.
  void swap(std::unique_ptr<Connection> conn);

 private:
  std::mutex mutex_;
  std::unique_ptr<Connection> conn_;
};

class AppHandle;

// Opens the resolved database file through the opening sequence, then registers the state or swaps
// the new connection in. On failure nothing changes and the opening sequence's error is thrown.
void install_database_state(AppHandle& app);

inline constexpr uint16_t kDefaultServerPort = 19311;

// The LAN server's port from the settings; 19311 when there is no state, no row, or a value that is
// not plain decimal text up to 65535 (an optional leading "+" is allowed).
uint16_t read_server_port(AppHandle& app);

// The network mode exactly as stored; "local" when there is no state, no row or no text.
std::string read_network_mode(AppHandle& app);

// The port parse rule of read_server_port, on its own.
bool parse_port(const std::string& text, uint16_t& out);

}  // namespace varqesh
