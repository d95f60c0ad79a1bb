// The announcement sync: the last-seen file, the reply reader and the run itself.
#include "areas/announcements/announcements.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <set>

#include "app/app.h"
#include "app/book.h"
#include "areas/notifications/notifications.h"
#include "db/location.h"
#include "util/error.h"
#include "util/files.h"
#include "util/https_client.h"
#include "util/text.h"

namespace varqesh {

namespace {

using nlohmann::json;

// A signed decimal: an optional "+" or "-", then one or more ASCII digits and nothing else, within
// the signed 64-bit range.
std::optional<int64_t> parse_signed_decimal(std::string_view text) {
  size_t digits_from = 0;  // past a minus sign, which from_chars reads itself
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  } else if (!text.empty() && text.front() == '-') {
    digits_from = 1;
  }
  const std::string_view digits = text.substr(std::min(digits_from, text.size()));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A stored id as the last-seen id: trimmed, and 0 when it is no number.
int64_t last_seen_from_text(std::string_view text) {
  return parse_signed_decimal(trim_unicode_whitespace(text)).value_or(0);
}

int64_t last_seen_from_setting(AppHandle& app) {
  try {
    auto db = app.lock_db();
    const auto value = query_setting_value(db.conn(), kLastSeenAnnouncementIdKey);
    return value ? last_seen_from_text(*value) : 0;
  } catch (const std::exception&) {
    return 0;  // an unreadable setting only means starting from the beginning
  }
}

// Where the service is and how long it may take, as the settings say.
struct AnnouncementService {
  std::string base_url;
  long timeout_ms = kAnnouncementsTimeoutMs;
};

AnnouncementService read_announcement_service(AppHandle& app) {
  auto db = app.lock_db();
  return {service_base_url(query_setting_value(db.conn(), kAnnouncementsBaseUrlKey), kAnnouncementsBaseUrl),
          service_timeout_ms(query_setting_value(db.conn(), kAnnouncementsTimeoutKey), kAnnouncementsTimeoutMs)};
}

[[noreturn]] void invalid_reply() { throw AppError(kInvalidAnnouncementsReplyText); }

// What a JSON value of the reply stands for, decided from where it sits.
enum class Role { Reply, List, Announcement, Other };

// Finds a known member given twice in the reply object or in an announcement object. The parsed
// value keeps only one of the two, so this has to be seen while parsing: the parser's events are
// followed with a stack of the open objects and arrays and their roles.
class DuplicateMemberWatch {
 public:
  bool found() const { return found_; }

  bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open(true);
        break;
      case json::parse_event_t::array_start:
        open(false);
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!open_.empty()) open_.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_.empty() && parsed.is_string()) {
          Container& top = open_.back();
          top.key = parsed.get<std::string>();
          if (is_known_member(top.role, top.key) && !top.members.insert(top.key).second) found_ = true;
        }
        break;
      case json::parse_event_t::value:
        if (!open_.empty() && !open_.back().is_object) ++open_.back().next_index;
        break;
    }
    return true;
  }

 private:
  struct Container {
    Role role;
    bool is_object;
    std::string key;        // the member being read, in an object
    size_t next_index = 0;  // the position of the next element, in an array
    std::set<std::string> members;
  };

  static bool is_known_member(Role role, const std::string& key) {
    if (role == Role::Reply) return key == "data";
    if (role == Role::Announcement) return key == "id" || key == "level" || key == "title" || key == "message";
    return false;
  }

  void open(bool is_object) {
    Role role = Role::Reply;
    if (!open_.empty()) {
      Container& parent = open_.back();
      const size_t index = parent.is_object ? 0 : parent.next_index++;
      if (parent.role == Role::Reply) {
        role = (parent.is_object ? parent.key == "data" : index == 0) ? Role::List : Role::Other;
      } else {
        role = parent.role == Role::List ? Role::Announcement : Role::Other;
      }
    }
    open_.push_back({role, is_object, {}, 0, {}});
  }

  std::vector<Container> open_;
  bool found_ = false;
};

int64_t read_id(const json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) invalid_reply();
    return value.get<int64_t>();
  }
  if (value.is_string()) {
    if (const auto id = parse_signed_decimal(value.get_ref<const std::string&>())) return *id;
  }
  invalid_reply();
}

std::string read_text(const json& value) {
  if (!value.is_string()) invalid_reply();
  return value.get<std::string>();
}

std::optional<std::string> read_optional_text(const json& value) {
  if (value.is_null()) return std::nullopt;
  return read_text(value);
}

RemoteAnnouncement read_announcement(const json& item) {
  if (item.is_array()) {
    if (item.size() != 4) invalid_reply();
    return {read_id(item[0]), read_text(item[1]), read_text(item[2]), read_optional_text(item[3])};
  }
  if (!item.is_object()) invalid_reply();
  const auto id = item.find("id"), level = item.find("level"), title = item.find("title"),
             message = item.find("message");
  if (id == item.end() || level == item.end() || title == item.end()) invalid_reply();
  return {read_id(*id), read_text(*level), read_text(*title),
          message == item.end() ? std::nullopt : read_optional_text(*message)};
}

// The list of the reply: its "data", or the only element of its array form.
const json* reply_list(const json& reply) {
  if (reply.is_object()) {
    const auto data = reply.find("data");
    if (data == reply.end()) return nullptr;
    if (!data->is_array()) invalid_reply();
    return &*data;
  }
  if (!reply.is_array() || reply.size() > 1) invalid_reply();
  if (reply.empty()) return nullptr;
  if (!reply[0].is_array()) invalid_reply();
  return &reply[0];
}

}  // namespace

bool is_announcement_service_setting_key(const std::string& key) {
  return key == kAnnouncementsBaseUrlKey || key == kAnnouncementsTimeoutKey;
}

std::filesystem::path last_seen_announcement_path() { return app_data_dir() / kLastSeenAnnouncementFileName; }

int64_t read_last_seen_announcement_id(AppHandle& app) {
  const std::filesystem::path path = last_seen_announcement_path();
  if (entry_exists(path)) {
    const std::string text = read_whole_file(path);
    if (!is_valid_utf8(text)) throw AppError(system_error_text(EILSEQ));
    return last_seen_from_text(text);
  }
  const int64_t last = last_seen_from_setting(app);
  try {
    write_file_atomically(path, std::to_string(last));
  } catch (const AppError&) {
    // Without the file the next run reads the setting again: the same starting point.
  }
  return last;
}

void write_last_seen_announcement_id(int64_t id) {
  write_file_atomically(last_seen_announcement_path(), std::to_string(id));
}

std::vector<RemoteAnnouncement> parse_announcements_response(std::string_view body) {
  DuplicateMemberWatch watch;
  // Strict: exactly one value, nothing but white space after it; the text must be UTF-8.
  const json reply = json::parse(body.begin(), body.end(), std::ref(watch), /*allow_exceptions=*/false);
  if (reply.is_discarded() || watch.found()) invalid_reply();
  std::vector<RemoteAnnouncement> announcements;
  if (const json* list = reply_list(reply)) {
    announcements.reserve(list->size());
    for (const json& item : *list) announcements.push_back(read_announcement(item));
  }
  return announcements;
}

std::string announcements_cache_buster(std::chrono::system_clock::time_point now) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  return since_epoch.count() < 0 ? "0" : std::to_string(since_epoch.count());
}

std::string announcements_request_url(std::string_view base_url, int64_t since_id,
                                      std::chrono::system_clock::time_point now) {
  // Every value is digits, a minus sign or the product code's letters: form-encoding leaves them as
  // they are.
  return std::string(base_url) + kAnnouncementsPath + "?since_id=" + std::to_string(since_id) +
         "&product_prefix=" + kAnnouncementsProductPrefix + "&_=" + announcements_cache_buster(now);
}

int64_t sync_remote_announcements(AppHandle& app) {
  const int64_t last = read_last_seen_announcement_id(app);
  const AnnouncementService service = read_announcement_service(app);

  HttpsRequest request;
  request.url = announcements_request_url(service.base_url, last, std::chrono::system_clock::now());
  request.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
  request.timeout_ms = service.timeout_ms;
  request.connect_timeout_ms = service.timeout_ms;
  const HttpsResponse response = https_exchange(request);
  if (response.status == 0) throw AppError(response.error);
  // The service is there but does not serve now; its body is of no interest.
  if (response.status < 200 || response.status > 299) return -1;
  if (!response.body_complete) throw AppError(response.error);
  const std::vector<RemoteAnnouncement> announcements = parse_announcements_response(response.body);

  int64_t added = 0;
  int64_t highest = last;
  for (const RemoteAnnouncement& a : announcements) {
    if (a.id <= last) continue;
    added += insert_remote_notification(app, normalize_notification_level(a.level), a.title, a.message, a.id) > 0;
    // An announcement stored before (the file lost, say) still moves the last-seen id on.
    highest = std::max(highest, a.id);
  }
  if (highest != last) write_last_seen_announcement_id(highest);
  return added;
}

}  // namespace varqesh
