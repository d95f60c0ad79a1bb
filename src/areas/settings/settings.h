// The settings: text pairs in the book's `settings` table, read and written by any key for the page,
// and the two settings of the network configuration (the mode and the LAN server's port), which the
// start-up reads once and which therefore take effect at the next start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/channel.h"
#include "util/json.h"

namespace varqesh {

class AppHandle;
class Connection;

// The refusal of a network setting written through set_setting by a LAN client.
inline constexpr const char* kSettingLocalOnlyText = "Setting is local-only: ";

// The stored text of the key; none when the key has no row (or holds NULL). A stored value that is
// not text fails with the column-type text.
std::optional<std::string> get_setting(AppHandle& app, const std::string& key);

// What get_setting answers for each of the keys, in their order (a key named twice is answered
// twice), read under one hold of the book's lock: a JSON array of texts, with null for a key without
// a row. Fails as get_setting fails, on the first key whose value is not text.
Json get_settings(AppHandle& app, const std::vector<std::string>& keys);

// Stores the pair as it comes (no key or value is checked), replacing any row of the key. Over the
// LAN the two network settings, the announcement service's address and time-out and the SMS
// gateway's address and time-out are refused (kSettingLocalOnlyText and the key) before the book is
// locked: they decide what this PC serves, where it asks for announcements and where its SMS API key
// is sent, so only its own page may change them.
void set_setting(AppHandle& app, Channel channel, const std::string& key, std::string value);

// The network mode as the start-up reads it: as stored, or "local". Never fails.
std::string get_network_mode(AppHandle& app);

// Stores the mode exactly as given (no trimming or case change).
void set_network_mode(AppHandle& app, const std::string& mode);

// The port as the start-up reads it: the stored text when it parses, else 19311. Never fails.
uint16_t get_server_port(AppHandle& app);

// Stores the port as plain decimal digits.
void set_server_port(AppHandle& app, uint16_t port);

}  // namespace varqesh
