// Opening the book into the application handle and the start-up's settings reads.
#include "app/book.h"

#include <optional>

#include "app/app.h"
#include "db/location.h"
#include "db/open.h"

namespace varqesh {

void install_database_state(AppHandle& app) {
  // The new connection is opened and migrated without the lock, so commands keep working on the old
  // one meanwhile; only the swap itself waits for the running command.
  std::unique_ptr<Connection> conn = open_database(resolve_database_path().string());
  app.install_connection(std::move(conn));
}

std::optional<std::string> query_setting_value(Connection& conn, const std::string& key) {
  auto value = conn.query_optional("SELECT value FROM settings WHERE key = ?1", {key}, first_opt_text);
  return value ? *value : std::nullopt;
}

void store_setting(Connection& conn, const std::string& key, std::string value) {
  // The value is moved into its place among the statement's values (a braced list would copy it).
  SqlParams params;
  params.reserve(2);
  params.emplace_back(key);
  params.emplace_back(std::move(value));
  conn.execute("INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)", params);
}

namespace {

// The text value of one settings row, if there is a row holding text; never fails.
std::optional<std::string> read_setting_text(AppHandle& app, const char* key) {
  DbState* state = app.db_state_if_registered();
  if (!state) return std::nullopt;
  try {
    auto guard = state->lock();
    return query_setting_value(guard.conn(), key);
  } catch (const AppError&) {
  }
  return std::nullopt;
}

}  // namespace

bool parse_port(const std::string& text, uint16_t& out) {
  size_t i = 0;
  if (i < text.size() && text[i] == '+') ++i;
  if (i == text.size()) return false;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return false;
  }
  out = static_cast<uint16_t>(value);
  return true;
}

uint16_t read_server_port(AppHandle& app) {
  const std::string text = read_setting_text(app, kServerPortKey).value_or("19311");
  uint16_t port = kDefaultServerPort;
  return parse_port(text, port) ? port : kDefaultServerPort;
}

std::string read_network_mode(AppHandle& app) { return read_setting_text(app, kNetworkModeKey).value_or("local"); }

}  // namespace varqesh
