// The gateway's credentials in sms_settings, and the connection test. The API key is sealed before
// it is stored and opened when it is read (api_key_box.h); what the page gets of it is only whether
// one is stored.
#include "app/app.h"
#include "areas/sms/api_key_box.h"
#include "areas/sms/sms.h"
#include "areas/sms/sms_rows.h"
#include "util/error.h"
#include "util/text.h"

namespace varqesh {

namespace {

void store_sms_setting(Connection& conn, const std::string& key, const std::string& value) {
  conn.execute(
      "INSERT INTO sms_settings (key, value) VALUES (?1, ?2) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      {key, value});
}

// The stored form of an API key: sealed, except the empty key, which hides nothing.
std::string api_key_at_rest(const std::string& plain) { return plain.empty() ? plain : seal_api_key(plain); }

}  // namespace

std::vector<SmsSetting> get_sms_settings(AppHandle& app) {
  std::vector<SmsSetting> rows;
  {
    auto db = app.lock_db();
    rows = db.conn().query_rows("SELECT key, value FROM sms_settings ORDER BY key", {}, sms_setting_fields().reader());
  }
  for (SmsSetting& row : rows) {
    if (row.key != kApiKeySetting || !row.value) continue;
    const auto plain = open_api_key(*row.value);
    row.value = !plain ? std::nullopt : plain->empty() ? std::optional<std::string>("") : kApiKeyMask;
  }
  return rows;
}

void set_sms_setting(AppHandle& app, const std::string& key, const std::string& value) {
  if (key != kApiKeySetting) {
    auto db = app.lock_db();
    store_sms_setting(db.conn(), key, value);
    return;
  }
  if (value != kApiKeyMask) {
    const std::string stored = api_key_at_rest(value);
    auto db = app.lock_db();
    store_sms_setting(db.conn(), key, stored);
    return;
  }
  // The form sent back the list's mask: the stored key stays, sealed now if it was plain.
  auto db = app.lock_db();
  std::optional<std::string> stored;
  try {
    stored = query_sms_setting_value(db.conn(), key);
  } catch (const AppError& e) {
    if (e.kind() != ErrorKind::NoRows) throw;
  }
  if (stored && !stored->empty() && !is_sealed_api_key(*stored)) {
    store_sms_setting(db.conn(), key, seal_api_key(*stored));
  }
}

std::optional<std::string> read_sms_setting(Connection& conn, const std::string& key) {
  try {
    const auto value = query_sms_setting_value(conn, key);
    if (!value || key != kApiKeySetting) return value;
    return open_api_key(*value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A key of blanks only is no key: the gateway would refuse it, and the user would be told of a
// gateway error instead of the missing key.
bool is_given_api_key(const std::string& value) { return !trim_unicode_whitespace(value).empty(); }

SmsCredentials read_sms_credentials(AppHandle& app) {
  SmsCredentials c;
  auto db = app.lock_db();
  c.api_key = read_sms_setting(db.conn(), kApiKeySetting).value_or("");
  c.line_number = read_sms_setting(db.conn(), kLineNumberSetting).value_or("");
  c.endpoint = read_gateway_endpoint(db.conn());
  return c;
}

double test_sms_connection(AppHandle& app) {
  std::string api_key;
  GatewayEndpoint endpoint;
  {
    auto db = app.lock_db();
    api_key = read_sms_setting(db.conn(), kApiKeySetting).value_or("");
    endpoint = read_gateway_endpoint(db.conn());
  }
  if (!is_given_api_key(api_key)) throw AppError(kApiKeyNotSetText);
  return sms_gateway_get_credit(endpoint, api_key);
}

}  // namespace varqesh
