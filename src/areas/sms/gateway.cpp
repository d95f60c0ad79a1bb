// The SMS gateway client, over the program's HTTPS client.
#include "areas/sms/gateway.h"

#include "app/book.h"
#include "util/error.h"
#include "util/https_client.h"
#include "util/json.h"

namespace varqesh {

namespace {

// Builds the requests to the gateway, sends them through the HTTPS client and turns the answers
// into results or Persian error texts. Both calls go through exchange, which tells "no response"
// from "a response of some status", and then through parse_reply and reply_message. They differ in
// how they fail: a bulk send returns its error, so that the caller can log it for each phone,
// while the credit query throws AppError. Nothing is kept between calls; the endpoint and key come
// in as arguments.
constexpr const char* kConnectFailedPrefix = "خطا در اتصال به سرویس ";
constexpr const char* kSendRefusedPrefix = "خطا در ارسال پیامک (";
constexpr const char* kCreditFailedPrefix = "خطا در دریافت اعتبار: ";
constexpr const char* kCreditRefusedPrefix = "خطا در دریافت اعتبار (";
constexpr const char* kUnknownErrorText = "خطای ناشناخته";
constexpr const char* kInvalidCreditText = "فرمان اعتبار نامعتبر";
constexpr const char* kHeaderRefusedText =
    "کلید API نویسه‌ای دارد که در سرآیند درخواست مجاز نیست";
constexpr const char* kAddressRefusedText =
    "نشانی سرویس باید با https آغاز شود (http فقط برای همین رایانه پذیرفته است)";

// One exchange with the gateway, a POST of `json_body` when given, else a GET. Gives the response,
// or none with `reason` set when none came (refused address or header, name resolution, connection,
// TLS, protocol, time-out). A response whose body broke off is given with body_complete false.
std::optional<HttpsResponse> exchange(const GatewayEndpoint& endpoint, const char* path, const std::string& api_key,
                                      std::optional<std::string> json_body, std::string& reason) {
  HttpsRequest request;
  request.url = endpoint.base_url + path;
  request.headers = {{"X-API-KEY", api_key}};
  if (json_body) request.headers.emplace_back("Content-Type", "application/json");
  // Moved only after the test above, which still needs to know whether there is a body.
  request.post_body = std::move(json_body);
  request.timeout_ms = endpoint.timeout_ms;
  request.connect_timeout_ms = endpoint.connect_timeout_ms();

  HttpsResponse response = https_exchange(request);
  // A status above 0 means the gateway answered, even if the body then broke off. Such a response
  // goes to the caller, who judges it by its status; only an exchange without a status becomes a
  // reason text.
  if (response.failure == HttpsFailure::None || response.status > 0) return response;
  switch (response.failure) {
    case HttpsFailure::HeaderRefused:
      reason = kHeaderRefusedText;
      break;  // the key's is the only one that can be
    case HttpsFailure::AddressRefused:
      reason = kAddressRefusedText;
      break;
    case HttpsFailure::TimedOut:
      reason = kGatewayTimeoutText;
      break;
    default:
      // Other failures, such as name resolution or TLS, have no fixed text here, so the client's
      // own description is passed on.
      reason = std::move(response.error);
      break;
  }
  return std::nullopt;
}

// The reply body as JSON; null when it is empty, not JSON, or broke off.
nlohmann::json parse_reply(const HttpsResponse& response) {
  // A body that broke off is not parsed, so a partial reply is never taken for a whole one.
  if (!response.body_complete) return nullptr;
  // With exceptions turned off, the parser marks bad input as discarded instead of throwing; the
  // next line makes that a plain null, which callers can test and write out.
  nlohmann::json value = nlohmann::json::parse(response.body, nullptr, false);
  return value.is_discarded() ? nlohmann::json(nullptr) : value;
}

// Accepts any reply, the null of parse_reply included: without a text under "message" the
// unknown-error text stands in.
std::string reply_message(const nlohmann::json& reply) {
  if (reply.is_object()) {
    const auto it = reply.find("message");
    if (it != reply.end() && it->is_string()) return it->get<std::string>();
  }
  return kUnknownErrorText;
}

}  // namespace

GatewayEndpoint read_gateway_endpoint(Connection& conn) {
  GatewayEndpoint endpoint;
  // Both settings are read through the caller's connection, so the caller must hold the book's
  // lock here, though not during the request that follows.
  endpoint.base_url = service_base_url(query_setting_value(conn, kSmsGatewayBaseUrlKey), kSmsGatewayBaseUrl);
  endpoint.timeout_ms = service_timeout_ms(query_setting_value(conn, kSmsGatewayTimeoutKey), kDefaultGatewayTimeoutMs);
  return endpoint;
}

// Must name the same keys that read_gateway_endpoint reads; a further endpoint setting belongs in
// both.
bool is_gateway_setting_key(const std::string& key) {
  return key == kSmsGatewayBaseUrlKey || key == kSmsGatewayTimeoutKey;
}

std::string bulk_send_body(const std::string& line_number, const std::vector<std::string>& mobiles,
                           const std::string& message_text) {
  Json body = Json::object();
  body["lineNumber"] = line_number;
  body["messageText"] = message_text;
  body["mobiles"] = mobiles;
  body["sendDateTime"] = nullptr;
  // Bytes that are not valid UTF-8 are replaced in the output; the default handler would throw and
  // stop the send.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

GatewaySendOutcome sms_gateway_send_bulk(const GatewayEndpoint& endpoint, const std::string& api_key,
                                         const std::string& line_number, const std::vector<std::string>& mobiles,
                                         const std::string& message_text) {
  std::string reason;
  const auto response =
      exchange(endpoint, "/v1/send/bulk", api_key, bulk_send_body(line_number, mobiles, message_text), reason);
  GatewaySendOutcome outcome;
  if (!response) {
    outcome.error = kConnectFailedPrefix + std::string(kSmsGatewayDisplayName) + ": " + reason;
    return outcome;
  }
  // Parsed before the status is judged, because a refusal's message comes from the same reply. It
  // stays null when the body cannot be read, and a 200 or 201 still counts as accepted then.
  outcome.reply = parse_reply(*response);
  // The prefix opens the bracket closed here: status 401 with {"message":"x"} gives the prefix,
  // then "401): x".
  if (response->status != 200 && response->status != 201) {
    outcome.error = kSendRefusedPrefix + std::to_string(response->status) + "): " + reply_message(outcome.reply);
  }
  return outcome;
}

double sms_gateway_get_credit(const GatewayEndpoint& endpoint, const std::string& api_key) {
  std::string reason;
  const auto response = exchange(endpoint, "/v1/credit", api_key, std::nullopt, reason);
  if (!response) throw AppError(kCreditFailedPrefix + reason);
  const nlohmann::json reply = parse_reply(*response);
  if (response->status != 200) {
    throw AppError(kCreditRefusedPrefix + std::to_string(response->status) + "): " + reply_message(reply));
  }
  if (reply.is_object()) {
    const auto it = reply.find("data");
    // Whole and fractional numbers both pass and become a double; a number written as a string,
    // such as "12.5", falls through to the error below.
    if (it != reply.end() && it->is_number()) return it->get<double>();
  }
  throw AppError(kInvalidCreditText);
}

}  // namespace varqesh
