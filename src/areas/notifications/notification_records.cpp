#include "areas/notifications/notification_records.h"

namespace varqesh {

Json NotificationRow::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["level"] = level;
  j["title"] = title;
  j["message"] = json_or_null(message);
  j["is_read"] = is_read;
  j["created_at"] = created_at;
  return j;
}

NotificationRow map_notification_row(const Row& r) {
  NotificationRow n;
  n.id = r.integer(0);
  n.level = r.text(1);
  n.title = r.text(2);
  n.message = r.opt_text(3);
  n.is_read = r.flag(4);
  n.created_at = r.text(5);
  return n;
}

const JsonRowForm& notification_form(KeyOrder order) {
  using C = ColumnRead;
  static const JsonRowForms forms({{"id", C::Integer},
                                   {"level", C::Text},
                                   {"title", C::Text},
                                   {"message", C::OptionalText},
                                   {"is_read", C::Flag},
                                   {"created_at", C::Text}});
  return forms.in(order);
}

}  // namespace varqesh
