// The client of the SMS gateway, an outside REST service: one text sent to a list of numbers in a
// single request (POST /v1/send/bulk), and the account's remaining credit (GET /v1/credit), both with
// the API key in the header "X-API-KEY". The calls keep no state and never touch the book; callers
// read the credentials and the endpoint first and release the book's lock before calling.
//
// The requests go through the program's HTTPS client (util/https_client.h): the server's certificate
// verified, no redirect followed, a connect time-out of at most 10 s within the total one, https or
// plain http to this PC only (127.0.0.1, ::1, localhost, which is what the tests' fake gateways use).
// An API key holding a line break or NUL is never put into a header; a key of blanks only is sent
// as an empty header. The client's failures are told in the gateway's own Persian texts.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace varqesh {

class Connection;

// The gateway as the user knows it, and its REST origin unless the book names another.
inline constexpr const char* kSmsGatewayDisplayName = "پیامک‌رسان";
inline constexpr const char* kSmsGatewayBaseUrl = "https://api.payamakresan.example";

// Settings (the book's settings table) that point the client elsewhere: the base address, and the
// total time-out in milliseconds. Both decide where the API key goes, so only this PC's own page may
// change them.
inline constexpr const char* kSmsGatewayBaseUrlKey = "sms_gateway_base_url";
inline constexpr const char* kSmsGatewayTimeoutKey = "sms_gateway_timeout_ms";

inline constexpr long kDefaultGatewayTimeoutMs = 30000;
inline constexpr long kMaxGatewayConnectTimeoutMs = 10000;

// The description that follows the fixed prefixes when the gateway does not answer in time.
inline constexpr const char* kGatewayTimeoutText = "پاسخی در مهلت مقرر از سرویس دریافت نشد";

struct GatewayEndpoint {
  std::string base_url = kSmsGatewayBaseUrl;  // without a trailing slash
  long timeout_ms = kDefaultGatewayTimeoutMs;
  long connect_timeout_ms() const {
    return timeout_ms < kMaxGatewayConnectTimeoutMs ? timeout_ms : kMaxGatewayConnectTimeoutMs;
  }
};

// The endpoint the settings name: the base address trimmed, without trailing slashes, the default
// when empty or absent; the time-out when it is a whole number of 1 to 600000 ms, else the default.
GatewayEndpoint read_gateway_endpoint(Connection& conn);

bool is_gateway_setting_key(const std::string& key);

// The outcome of a bulk send: the gateway's reply (JSON null when its body was not JSON), or the
// error text. The reply keeps the members of its objects in key order, so it writes out sorted.
struct GatewaySendOutcome {
  std::optional<std::string> error;
  nlohmann::json reply;
};

// Sends `message_text` to `mobiles` (as given, in order) from `line_number`. Accepted on status 200
// or 201. Errors: "خطا در اتصال به سرویس " + display name + ": " + the reason when no response
// came; "خطا در ارسال پیامک (" + status + "): " + the reply's "message" (or "خطای ناشناخته").
GatewaySendOutcome sms_gateway_send_bulk(const GatewayEndpoint& endpoint, const std::string& api_key,
                                         const std::string& line_number, const std::vector<std::string>& mobiles,
                                         const std::string& message_text);

// The credit, from a status-200 reply whose "data" is a JSON number. Throws AppError with
// "خطا در دریافت اعتبار: " + the reason when no response came, "خطا در دریافت اعتبار (" + status +
// "): " + the message for another status, and "فرمان اعتبار نامعتبر" for a reply without a numeric
// "data".
double sms_gateway_get_credit(const GatewayEndpoint& endpoint, const std::string& api_key);

// The compact JSON text of the bulk send's request body: lineNumber, messageText, mobiles and a null
// sendDateTime, in that order.
std::string bulk_send_body(const std::string& line_number, const std::vector<std::string>& mobiles,
                           const std::string& message_text);

}  // namespace varqesh
