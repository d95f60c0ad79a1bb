// Test support for the SMS commands: a fresh book whose gateway settings point at a fake gateway,
// commands run as the page runs them, and contacts written straight into the book.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "areas/settings/settings.h"
#include "areas/sms/gateway.h"
#include "dispatch/dispatcher.h"
#include "schema_test_util.h"
#include "support/fake_gateway.h"
#include "support/temp_home.h"

namespace varqesh::testing {

class SmsBookTest : public BookTest {
 protected:
  Json run(const std::string& command, const Json& args = Json::object()) {
    const Reply r = run_command_blocking(app_, command, args);
    EXPECT_TRUE(r.ok) << command << ": " << r.error;
    return r.answer();
  }
  // The error text of a command that must fail.
  std::string failure(const std::string& command, const Json& args = Json::object()) {
    const Reply r = run_command_blocking(app_, command, args);
    EXPECT_FALSE(r.ok) << command << " succeeded";
    return r.error;
  }
  // Points the gateway settings at the fake, with a total time-out in ms.
  void use_gateway(const FakeGateway& fake, long timeout_ms = 10000) {
    set_setting(app_, Channel::Desktop, kSmsGatewayBaseUrlKey, fake.base_url());
    set_setting(app_, Channel::Desktop, kSmsGatewayTimeoutKey, std::to_string(timeout_ms));
  }
  void save_credentials(const std::string& api_key = "key-1", const std::string& line = "3000505") {
    run("set_sms_setting", {{"key", "api_key"}, {"value", api_key}});
    run("set_sms_setting", {{"key", "line_number"}, {"value", line}});
  }
  int64_t add_contact(const std::string& name, const std::optional<std::string>& phone_fax,
                      const std::optional<std::string>& phone = std::nullopt) {
    conn().execute("INSERT INTO contacts (name, phone_fax, phone) VALUES (?1, ?2, ?3)", {name, phone_fax, phone});
    return conn().last_insert_rowid();
  }
  std::string value(const std::string& sql) { return scalar(conn(), sql); }
};

}  // namespace varqesh::testing
