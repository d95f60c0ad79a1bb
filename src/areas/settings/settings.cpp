// The settings bodies. Each holds the book's lock for its single statement; every write is one
// autocommitted INSERT OR REPLACE, so a reader sees either the old or the new value.
#include "areas/settings/settings.h"

#include "app/app.h"
#include "app/book.h"
#include "areas/announcements/announcements.h"
#include "areas/sms/gateway.h"
#include "util/error.h"

namespace varqesh {

std::optional<std::string> get_setting(AppHandle& app, const std::string& key) {
  auto db = app.lock_db();
  return query_setting_value(db.conn(), key);
}

Json get_settings(AppHandle& app, const std::vector<std::string>& keys) {
  auto db = app.lock_db();
  Json values = Json::array();
  for (const std::string& key : keys) values.push_back(json_or_null(query_setting_value(db.conn(), key)));
  return values;
}

void set_setting(AppHandle& app, Channel channel, const std::string& key, std::string value) {
  if (channel == Channel::Lan && (key == kNetworkModeKey || key == kServerPortKey ||
                                  is_announcement_service_setting_key(key) || is_gateway_setting_key(key))) {
    throw AppError(kSettingLocalOnlyText + key);
  }
  auto db = app.lock_db();
  store_setting(db.conn(), key, std::move(value));
}

std::string get_network_mode(AppHandle& app) { return read_network_mode(app); }

void set_network_mode(AppHandle& app, const std::string& mode) {
  auto db = app.lock_db();
  store_setting(db.conn(), kNetworkModeKey, mode);
}

uint16_t get_server_port(AppHandle& app) { return read_server_port(app); }

void set_server_port(AppHandle& app, uint16_t port) {
  auto db = app.lock_db();
  store_setting(db.conn(), kServerPortKey, std::to_string(port));
}

}  // namespace varqesh
