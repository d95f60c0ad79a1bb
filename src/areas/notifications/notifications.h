// The notifications under the header's bell, kept in the notifications table: listed newest first,
// counted while unread, marked read, deleted. Rows come from the announcement check (with the
// announcement's id in remote_id, unique among the rows) or from add_notification (without one).
// Commands that mark or delete by id succeed when the id names no row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "areas/notifications/notification_records.h"

namespace varqesh {

class AppHandle;

inline constexpr int64_t kDefaultNotificationLimit = 50;

// The newest notifications by created_at and, within one second, highest id first: at most `limit`
// rows (50 when absent; 0 gives none, a negative limit every row).
std::vector<NotificationRow> get_notifications(AppHandle& app, std::optional<int64_t> limit);
// The same rows as JSON text written row by row: what the command answers.
JsonText notifications_text(AppHandle& app, std::optional<int64_t> limit);

int64_t get_unread_notification_count(AppHandle& app);

// "info", "error", "success" and "warning" exactly as written; any other level, the empty one
// included, is "info".
std::string normalize_notification_level(const std::string& level);

// Stores one unread notification without a remote id, the title and message unchanged, and gives
// its id.
int64_t add_notification(AppHandle& app, const std::string& level, const std::string& title,
                         const std::optional<std::string>& message);

// Stores one unread notification of the announcement `remote_id` unless a row of that announcement
// exists already; the level is taken as given (the caller maps it). Gives the rows inserted: 1, or
// 0 when the announcement is stored already. One statement under the book's lock.
int64_t insert_remote_notification(AppHandle& app, const std::string& level, const std::string& title,
                                   const std::optional<std::string>& message, int64_t remote_id);

void mark_notification_read(AppHandle& app, int64_t id);
void mark_all_notifications_read(AppHandle& app);
void delete_notification(AppHandle& app, int64_t id);
// Deletes every row; the ids of later rows go on from the highest ever given.
void clear_all_notifications(AppHandle& app);

}  // namespace varqesh
