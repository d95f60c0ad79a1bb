// The LAN server's sessions: session tokens mapped to the user who signed in with them, in memory
// only (every session ends with the process), each with the stamp of that sign-in
// (areas/auth/session.h: login_stamp), by which the invoke route sees that the user has since been
// deleted, deactivated or given a new password.
//
// A user holds at most a fixed number of sessions: a sign-in beyond it ends the user's oldest one,
// so repeated logins cannot grow the table without bound. There is no other expiry.
//
// The table's mutex is held for one lookup, insertion or removal and never while waiting for
// anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace varqesh {

inline constexpr size_t kDefaultSessionsPerUser = 16;

struct LanSession {
  int64_t user_id = 0;
  std::string stamp;
};

// A version-4 UUID in lower case with hyphens (36 characters) made from 16 bytes of the operating
// system's random source. Throws AppError when the source gives nothing: a token is never made
// from weaker randomness.
std::string new_session_token();

// The session token carried by a request's X-Session-Token header value: none when the header is
// missing or empty, or when a byte of it is neither visible ASCII or a space (0x20 to 0x7E) nor a
// horizontal tab. Otherwise the value exactly as received.
std::optional<std::string> usable_session_token(const std::optional<std::string>& header_value);

class SessionTable {
 public:
  explicit SessionTable(size_t max_per_user = kDefaultSessionsPerUser);

  // The session stored under exactly this token, or none.
  std::optional<LanSession> find(const std::string& token) const;

  // Stores a new session for the user and gives its token; ends the user's oldest session first
  // when the user already holds the most allowed.
  std::string create(int64_t user_id, std::string stamp);

  // Ends the session of this token; a token that is not in the table changes nothing.
  void remove(const std::string& token);

  size_t size() const;

 private:
  struct Entry {
    LanSession session;
    uint64_t order = 0;  // when it was made, to find a user's oldest session
  };

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> sessions_;
  uint64_t next_order_ = 0;
  size_t max_per_user_;
};

}  // namespace varqesh
