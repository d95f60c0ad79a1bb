// The SMS gateway client over libcurl: one easy handle per call, dropped at its end.
#include "areas/sms/gateway.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "app/book.h"
#include "util/error.h"
#include "util/json.h"
#include "util/text.h"

namespace varqesh {

namespace {

constexpr const char* kConnectFailedPrefix = "خطا در اتصال به سرویس ";
constexpr const char* kSendRefusedPrefix = "خطا در ارسال پیامک (";
constexpr const char* kCreditFailedPrefix = "خطا در دریافت اعتبار: ";
constexpr const char* kCreditRefusedPrefix = "خطا در دریافت اعتبار (";
constexpr const char* kUnknownErrorText = "خطای ناشناخته";
constexpr const char* kInvalidCreditText = "فرمان اعتبار نامعتبر";
constexpr const char* kHeaderRefusedText = "کلید API نویسه‌ای دارد که در سرآیند درخواست مجاز نیست";
constexpr const char* kAddressRefusedText =
    "نشانی سرویس باید با https آغاز شود (http فقط برای همین رایانه پذیرفته است)";

constexpr long kMaxTimeoutMs = 600000;

std::once_flag curl_global_once;

struct CurlFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
  void operator()(char* s) const { curl_free(s); }
};

struct HttpResponse {
  long status = 0;
  std::string body;
  bool body_complete = true;
};

bool is_loopback_host(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  return host == "127.0.0.1" || host == "[::1]" || host == "::1" || host == "localhost";
}

// Whether the address may carry the API key: https anywhere, http to this PC only. `loopback` tells
// which, so that a proxy is never asked to reach this PC.
bool address_allowed(const std::string& url, bool& loopback, std::string& reason) {
  std::unique_ptr<CURLU, CurlFree> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    reason = kAddressRefusedText;
    return false;
  }
  char* scheme_raw = nullptr;
  char* host_raw = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme_raw, 0);
  curl_url_get(parsed.get(), CURLUPART_HOST, &host_raw, 0);
  std::unique_ptr<char, CurlFree> scheme(scheme_raw), host(host_raw);
  if (!scheme || !host) {
    reason = kAddressRefusedText;
    return false;
  }
  const std::string s = scheme.get();
  loopback = is_loopback_host(host.get());
  if (s == "https" || (s == "http" && loopback)) return true;
  reason = kAddressRefusedText;
  return false;
}

size_t append_body(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// One exchange with the gateway. Gives the response, or none with `reason` set when none came
// (refused address or header, name resolution, connection, TLS, protocol, time-out). A response
// whose body broke off is given with body_complete false.
std::optional<HttpResponse> exchange(const GatewayEndpoint& endpoint, const char* path, const std::string& api_key,
                                     const std::string* json_body, std::string& reason) {
  if (api_key.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    reason = kHeaderRefusedText;
    return std::nullopt;
  }
  const std::string url = endpoint.base_url + path;
  bool loopback = false;
  if (!address_allowed(url, loopback, reason)) return std::nullopt;

  std::call_once(curl_global_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
  if (!handle) {
    reason = curl_easy_strerror(CURLE_FAILED_INIT);
    return std::nullopt;
  }
  CURL* h = handle.get();
  // A value of blanks only would make curl drop the header line; the ";" form sends it empty.
  const bool blank_key = api_key.find_first_not_of(" \t") == std::string::npos;
  curl_slist* list = curl_slist_append(nullptr, (blank_key ? "X-API-KEY;" : "X-API-KEY: " + api_key).c_str());
  std::unique_ptr<curl_slist, CurlFree> headers(list);
  if (json_body) {
    list = curl_slist_append(list, "Content-Type: application/json");
    // curl would otherwise add "Expect: 100-continue" to a larger body.
    if (list) list = curl_slist_append(list, "Expect:");
  }
  if (!list) {
    reason = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    return std::nullopt;
  }

  HttpResponse response;
  char error_buffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, endpoint.connect_timeout_ms());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, endpoint.timeout_ms);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (loopback) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  if (json_body) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, json_body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body->size()));
  }

  const CURLcode rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  if (rc == CURLE_OK) return response;
  if (response.status > 0) {
    response.body_complete = false;
    return response;
  }
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    reason = kGatewayTimeoutText;
  } else {
    reason = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(rc));
  }
  return std::nullopt;
}

// The reply body as JSON; null when it is empty, not JSON, or broke off.
nlohmann::json parse_reply(const HttpResponse& response) {
  if (!response.body_complete) return nullptr;
  nlohmann::json value = nlohmann::json::parse(response.body, nullptr, false);
  return value.is_discarded() ? nlohmann::json(nullptr) : value;
}

std::string reply_message(const nlohmann::json& reply) {
  if (reply.is_object()) {
    const auto it = reply.find("message");
    if (it != reply.end() && it->is_string()) return it->get<std::string>();
  }
  return kUnknownErrorText;
}

std::optional<long> parse_timeout(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 7) return std::nullopt;
  long value = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxTimeoutMs) return std::nullopt;
  return value;
}

}  // namespace

GatewayEndpoint read_gateway_endpoint(Connection& conn) {
  GatewayEndpoint endpoint;
  if (const auto base = query_setting_value(conn, kSmsGatewayBaseUrlKey)) {
    std::string trimmed = trim_unicode_whitespace(*base);
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    if (!trimmed.empty()) endpoint.base_url = trimmed;
  }
  if (const auto timeout = parse_timeout(query_setting_value(conn, kSmsGatewayTimeoutKey))) endpoint.timeout_ms = *timeout;
  return endpoint;
}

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
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

GatewaySendOutcome sms_gateway_send_bulk(const GatewayEndpoint& endpoint, const std::string& api_key,
                                         const std::string& line_number, const std::vector<std::string>& mobiles,
                                         const std::string& message_text) {
  const std::string body = bulk_send_body(line_number, mobiles, message_text);
  std::string reason;
  const auto response = exchange(endpoint, "/v1/send/bulk", api_key, &body, reason);
  GatewaySendOutcome outcome;
  if (!response) {
    outcome.error = kConnectFailedPrefix + std::string(kSmsGatewayDisplayName) + ": " + reason;
    return outcome;
  }
  outcome.reply = parse_reply(*response);
  if (response->status != 200 && response->status != 201) {
    outcome.error = kSendRefusedPrefix + std::to_string(response->status) + "): " + reply_message(outcome.reply);
  }
  return outcome;
}

double sms_gateway_get_credit(const GatewayEndpoint& endpoint, const std::string& api_key) {
  std::string reason;
  const auto response = exchange(endpoint, "/v1/credit", api_key, nullptr, reason);
  if (!response) throw AppError(kCreditFailedPrefix + reason);
  const nlohmann::json reply = parse_reply(*response);
  if (response->status != 200) {
    throw AppError(kCreditRefusedPrefix + std::to_string(response->status) + "): " + reply_message(reply));
  }
  if (reply.is_object()) {
    const auto it = reply.find("data");
    if (it != reply.end() && it->is_number()) return it->get<double>();
  }
  throw AppError(kInvalidCreditText);
}

}  // namespace varqesh
