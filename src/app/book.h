// The book behind the application handle: opening the resolved database file into the handle, and
// the two settings that start-up reads before any area runs (the network mode and the LAN server's
// port). The database layer below knows nothing of the handle; this is where the two meet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varqesh {

class AppHandle;
class Connection;

// Opens the resolved database file through the opening sequence, then registers the state or swaps
// the new connection in. On failure nothing changes and the opening sequence's error is thrown.
void install_database_state(AppHandle& app);

inline constexpr uint16_t kDefaultServerPort = 19311;

// The settings keys of the network configuration.
inline constexpr const char* kNetworkModeKey = "network_mode";
inline constexpr const char* kServerPortKey = "server_port";

// The label of the currency, shown beside amounts (and filled into the SMS texts).
inline constexpr const char* kCurrencyLabelKey = "currency_label";

// The value of one settings row on the caller's connection: none when the key has no row or holds
// NULL. Throws AppError with the database's text, or the column-type text for a value that is not text.
std::optional<std::string> query_setting_value(Connection& conn, const std::string& key);

// Replaces the row of `key` with `value` on the caller's connection, as one autocommitted statement.
void store_setting(Connection& conn, const std::string& key, std::string value);

// The LAN server's port from the settings; 19311 when there is no state, no row, or a value that is
// not plain decimal text up to 65535 (an optional leading "+" is allowed).
uint16_t read_server_port(AppHandle& app);

// The network mode exactly as stored; "local" when there is no state, no row or no text.
std::string read_network_mode(AppHandle& app);

// The port parse rule of read_server_port, on its own.
bool parse_port(const std::string& text, uint16_t& out);

}  // namespace varqesh
