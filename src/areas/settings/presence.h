// Client presence: every running page (this PC's and each LAN client's) announces itself every few
// seconds, and the book counts the clients heard from in the last 90 seconds. Every time comparison
// is made by SQLite on the clock of the PC that holds the book, so the clients' clocks play no part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/record_fields.h"
#include "util/json.h"

namespace varqesh {

class AppHandle;

// How long a client counts as active after its last announcement, as a modifier of SQLite's
// datetime().
inline constexpr const char* kActiveSessionWindow = "-90 seconds";

// The device label stored for a heartbeat that names none.
inline constexpr const char* kUnknownDeviceName = "Unknown device";

// The connection status shown on the page: where the book is, whether its file is there, and how
// many clients are active. JSON keys are snake_case in this order.
struct ConnectionStatus {
  std::string database_path;
  bool file_exists = false;
  int64_t active_users = 0;
  Json to_json() const;
  static constexpr const char* ts_name = "ConnectionStatus";
  static const RecordTable<ConnectionStatus>& table();
};

// Under one hold of the lock, three statements each committed on its own: removes the clients
// silent for longer than the window, records this client as seen now (with its device name, or
// kUnknownDeviceName), and answers the number of active clients, this one included. A failing
// statement fails the command with the database's text and the later ones do not run.
int64_t update_connection_heartbeat(AppHandle& app, const std::string& client_id,
                                    const std::optional<std::string>& device_name);

// Under the lock: removes the clients silent for longer than the window and counts the others.
int64_t count_active_sessions(AppHandle& app);

// The book's path (no lock), whether the file system reports on it (an unreachable path is false,
// never an error), and count_active_sessions, which alone can fail.
ConnectionStatus get_connection_status(AppHandle& app);

// Removes the client's row; a client id without one changes nothing.
void remove_connection_session(AppHandle& app, const std::string& client_id);

}  // namespace varqesh
