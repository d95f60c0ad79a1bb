// Session tokens and the session table.
#include "server/sessions.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

#include "util/error.h"

namespace varqesh {

namespace {

// getrandom may deliver fewer bytes than asked for, so the loop requests the rest until the whole
// buffer is filled.
void fill_random(unsigned char* out, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(out + filled, size - filled, 0);
    if (got < 0) {
      // A signal interrupted the call before it gave any bytes, so it is simply repeated.
      if (errno == EINTR) continue;
      throw AppError("no random bytes for a session token");
    }
    filled += static_cast<size_t>(got);
  }
}

}  // namespace

std::string new_session_token() {
  unsigned char bytes[16];
  fill_random(bytes, sizeof bytes);
  // Only the high half of the byte is replaced: 0xAB becomes 0x4B. With the two bits fixed below,
  // 122 of the 128 bits stay random.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(36);
  for (size_t i = 0; i < sizeof bytes; ++i) {
    // Hyphens before these bytes split the 32 digits into groups of 8, 4, 4, 4 and 12.
    if (i == 4 || i == 6 || i == 8 || i == 10) token.push_back('-');
    token.push_back(kHex[bytes[i] >> 4]);
    token.push_back(kHex[bytes[i] & 0x0F]);
  }
  return token;
}

std::optional<std::string> usable_session_token(const std::optional<std::string>& header_value) {
  if (!header_value || header_value->empty()) return std::nullopt;
  for (const char c : *header_value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
  }
  return header_value;
}

// A limit of 0 becomes 1, because create would otherwise reach its erase for a user without
// sessions, with no oldest entry to erase.
SessionTable::SessionTable(size_t max_per_user) : max_per_user_(max_per_user == 0 ? 1 : max_per_user) {}

std::optional<LanSession> SessionTable::find(const std::string& token) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = sessions_.find(token);
  if (it == sessions_.end()) return std::nullopt;
  // A copy made under the mutex, so the caller's session stays valid if another thread removes the
  // entry.
  return it->second.session;
}

std::string SessionTable::create(int64_t user_id, std::string stamp) {
  std::string token = new_session_token();
  std::lock_guard<std::mutex> lock(mutex_);
  // 122 random bits never repeat in practice; should one ever, the older session is not replaced.
  while (sessions_.count(token) != 0) token = new_session_token();
  size_t held = 0;
  auto oldest = sessions_.end();
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
    if (it->second.session.user_id != user_id) continue;
    ++held;
    if (oldest == sessions_.end() || it->second.order < oldest->second.order) oldest = it;
  }
  // With a limit of 16 and 16 held, the oldest goes and the new one restores the count to 16.
  if (held >= max_per_user_) sessions_.erase(oldest);
  sessions_.emplace(token, Entry{LanSession{user_id, std::move(stamp)}, next_order_++});
  return token;
}

void SessionTable::remove(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.erase(token);
}

size_t SessionTable::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.size();
}

}  // namespace varqesh
