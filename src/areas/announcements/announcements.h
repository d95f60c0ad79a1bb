// The maker's announcements: the announcement service is asked for the announcements newer than
// the last one this installation has seen, each new one is stored as a notification under the
// header's bell, and the highest id seen is remembered in "last_seen_announcement_id.txt" in the
// application folder.
//
// The book's lock is taken only to read the settings and for each single insert, never while the
// service is asked, so the bell and every other command go on meanwhile. Two runs may overlap: the
// unique remote_id of the notifications stores each announcement once, each run counts only its
// own rows, and the file holds whichever run wrote last.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varqesh {

class AppHandle;

// The service's origin unless the settings name another, its path and this program's product code.
inline constexpr const char* kAnnouncementsBaseUrl = "https://www.varqesh.example";
inline constexpr const char* kAnnouncementsPath = "/wp-json/kpx/v1/announcements";
inline constexpr const char* kAnnouncementsProductPrefix = "VRQS";
inline constexpr long kAnnouncementsTimeoutMs = 10000;

// Settings (the book's settings table): the service's base address and the time-out of the whole
// exchange in milliseconds (1 to 600000; 10 seconds otherwise).
inline constexpr const char* kAnnouncementsBaseUrlKey = "announcements_base_url";
inline constexpr const char* kAnnouncementsTimeoutKey = "announcements_timeout_ms";
// Both decide where the program sends a request and whose text it shows under the bell, so only
// this PC's own page may change them (set_setting refuses them over the LAN).
bool is_announcement_service_setting_key(const std::string& key);
// The starting point of an installation that has no last-seen file yet; never written here.
inline constexpr const char* kLastSeenAnnouncementIdKey = "last_seen_announcement_id";

inline constexpr const char* kLastSeenAnnouncementFileName = "last_seen_announcement_id.txt";

inline constexpr const char* kInvalidAnnouncementsReplyText =
    "The announcement service's reply body is not a valid announcements reply";

// One announcement as the service sends it; the level still as received.
struct RemoteAnnouncement {
  int64_t id = 0;
  std::string level;
  std::string title;
  std::optional<std::string> message;
  bool operator==(const RemoteAnnouncement&) const = default;
};

// The last-seen file in the application folder (created when missing). Throws AppError when the
// folder cannot be found or made.
std::filesystem::path last_seen_announcement_path();

// The number the last-seen file holds: its text trimmed and read as a signed decimal with an optional
// sign; 0 when that text is no such number (an empty file included). A file that exists but cannot
// be read, or is not UTF-8, throws AppError with the system's text. Without the file the number comes
// from the setting last_seen_announcement_id the same way (0 when the setting cannot be read), and
// the file is created holding it; a failure to create it is ignored.
int64_t read_last_seen_announcement_id(AppHandle& app);

// Replaces the last-seen file's content with `id` in decimal, through a temporary file and a rename.
// Throws AppError with the system's text; the old file then stays.
void write_last_seen_announcement_id(int64_t id);

// The announcements of a reply body, in the reply's order. The body holds exactly one JSON value:
// an object whose optional "data" is the list, or a one-element array holding the list (an empty
// array is an empty list). Each item is an object with "id", "level", "title" and an optional
// "message" (text or null), or an array of exactly those four values. An id is a JSON integer or a
// text of an optional sign and digits, within the signed 64-bit range. Unknown members are ignored;
// a known member given twice, of the wrong type or missing makes the whole reply invalid: throws
// AppError kInvalidAnnouncementsReplyText.
std::vector<RemoteAnnouncement> parse_announcements_response(std::string_view body);

// The query pair "_" that keeps caches from answering: whole milliseconds since 1970 in decimal,
// "0" for a clock before 1970.
std::string announcements_cache_buster(std::chrono::system_clock::time_point now);

// The request's address: the base, the path, and the pairs since_id, product_prefix and "_".
std::string announcements_request_url(std::string_view base_url, int64_t since_id,
                                      std::chrono::system_clock::time_point now);

// Asks the service once and stores each announcement with an id above the last-seen one as an
// unread notification (level mapped to the four known ones, else "info"). Gives how many rows this
// run added, or -1 when the service answered with a status outside 200 to 299 (nothing stored, the
// file unchanged). No reply, a time-out, a reply body that broke off or is invalid, throw AppError
// with nothing stored and the file unchanged. A failed insert throws at once: the rows before it
// stay and the file is not advanced, so the next run asks again and skips the stored ones.
int64_t sync_remote_announcements(AppHandle& app);

}  // namespace varqesh
