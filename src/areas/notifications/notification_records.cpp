/*
 * Ties the notification struct to its column names and JSON keys through one shared field table,
 * used for reading rows and for writing JSON, so both keep the same names and order.
 */
#include "areas/notifications/notification_records.h"

namespace varqesh {

const RecordTable<NotificationRow>& notification_fields() {
  using N = NotificationRow;
  static const RecordTable<N> table({
      field<&N::id>("id"),
      field<&N::level>("level"),
      field<&N::title>("title"),
      field<&N::message>("message"),
      field<&N::is_read>("is_read"),
      field<&N::created_at>("created_at"),
  });
  return table;
}

Json NotificationRow::to_json() const { return notification_fields().to_json(*this); }
const RecordTable<NotificationRow>& NotificationRow::table() { return notification_fields(); }

}  // namespace varqesh
