// Outside web services over libcurl: one easy handle per exchange, dropped at its end. libcurl is
// opened at the first exchange (util/lazy_library.h), not when the program starts.
#include "util/https_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "util/lazy_library.h"
#include "util/text.h"

namespace varqesh {

namespace {

constexpr const char* kAddressRefusedText =
    "نشانی سرویس پذیرفته نیست: فقط https، یا http به همین رایانه (127.0.0.1، ::1، localhost)";
constexpr const char* kHeaderRefusedText = "سرآیند درخواست پذیرفته نیست: نام یا مقدار آن شکست خط یا NUL دارد";
constexpr long kMaxServiceTimeoutMs = 600000;

// The libcurl functions this file calls, found when the first exchange needs them.
struct Curl {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_free) free = nullptr;
  bool ok = false;
  std::string error;  // why libcurl is not there, when it is not
};

const Curl& curl() {
  static const Curl api = [] {
    Curl c;
    LazyLibrary lib("libcurl.so.4");
    c.ok = lib.find(c.global_init, "curl_global_init") && lib.find(c.easy_init, "curl_easy_init") &&
           lib.find(c.easy_setopt, "curl_easy_setopt") && lib.find(c.easy_perform, "curl_easy_perform") &&
           lib.find(c.easy_getinfo, "curl_easy_getinfo") && lib.find(c.easy_cleanup, "curl_easy_cleanup") &&
           lib.find(c.easy_strerror, "curl_easy_strerror") && lib.find(c.slist_append, "curl_slist_append") &&
           lib.find(c.slist_free_all, "curl_slist_free_all") && lib.find(c.url, "curl_url") &&
           lib.find(c.url_set, "curl_url_set") && lib.find(c.url_get, "curl_url_get") &&
           lib.find(c.url_cleanup, "curl_url_cleanup") && lib.find(c.free, "curl_free");
    c.error = lib.error();
    // Once, before any handle and before a second thread may use the library.
    if (c.ok) c.global_init(CURL_GLOBAL_DEFAULT);
    return c;
  }();
  return api;
}

struct CurlFree {
  void operator()(CURL* h) const { curl().easy_cleanup(h); }
  void operator()(curl_slist* l) const { curl().slist_free_all(l); }
  void operator()(CURLU* u) const { curl().url_cleanup(u); }
  void operator()(char* s) const { curl().free(s); }
};

// The user's sentence for what kept the exchange from its end; libcurl's own words follow it.
const char* transport_failure_sentence(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "نشانی سرویس پیدا نشد؛ اتصال اینترنت را بررسی کنید";
    case CURLE_COULDNT_CONNECT:
      return "اتصال به سرویس برقرار نشد";
    case CURLE_OPERATION_TIMEDOUT:
      return "پاسخی در مهلت مقرر از سرویس دریافت نشد";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CONNECT_ERROR:
      return "اتصال امن با سرویس برقرار نشد؛ گواهی سرویس پذیرفته نشد";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return "ارتباط با سرویس در میانه کار قطع شد";
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
      return "ارتباط با سرویس آغاز نشد";
    default:
      return "ارتباط با سرویس انجام نشد";
  }
}

std::string transport_failure_text(CURLcode rc, const char* detail) {
  return std::string(transport_failure_sentence(rc)) + " (" + (detail && *detail ? detail : curl().easy_strerror(rc)) +
         ")";
}

HttpsResponse failed(HttpsFailure failure, std::string text) {
  HttpsResponse response;
  response.failure = failure;
  response.error = std::move(text);
  return response;
}

// Whether the address may be asked: https anywhere, http to this PC only. `loopback` tells which,
// so that a proxy is never asked to reach this PC.
bool address_allowed(const std::string& url, bool& loopback) {
  std::unique_ptr<CURLU, CurlFree> parsed(curl().url());
  if (!parsed || curl().url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* scheme_raw = nullptr;
  char* host_raw = nullptr;
  curl().url_get(parsed.get(), CURLUPART_SCHEME, &scheme_raw, 0);
  curl().url_get(parsed.get(), CURLUPART_HOST, &host_raw, 0);
  const std::unique_ptr<char, CurlFree> scheme(scheme_raw), host(host_raw);
  if (!scheme || !host) return false;
  const std::string s = scheme.get();
  loopback = is_loopback_host(host.get());
  return s == "https" || (s == "http" && loopback);
}

bool holds_line_break(const std::string& text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

size_t append_body(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  std::string h(host);
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
  return h == "127.0.0.1" || h == "::1" || h == "[::1]" || h == "localhost";
}

HttpsResponse https_exchange(const HttpsRequest& request) {
  // The headers are looked at before the address, so that a refused header is named as such even
  // when the address would be refused too.
  for (const auto& [name, value] : request.headers) {
    if (holds_line_break(name) || holds_line_break(value))
      return failed(HttpsFailure::HeaderRefused, kHeaderRefusedText);
  }
  const Curl& api = curl();
  if (!api.ok)
    return failed(HttpsFailure::ClientUnavailable, transport_failure_text(CURLE_FAILED_INIT, api.error.c_str()));
  bool loopback = false;
  if (!address_allowed(request.url, loopback)) return failed(HttpsFailure::AddressRefused, kAddressRefusedText);

  const std::unique_ptr<CURL, CurlFree> handle(api.easy_init());
  if (!handle) return failed(HttpsFailure::ClientUnavailable, transport_failure_text(CURLE_FAILED_INIT, nullptr));
  CURL* h = handle.get();

  std::unique_ptr<curl_slist, CurlFree> headers;
  auto add_header = [&](const std::string& line) {
    curl_slist* grown = api.slist_append(headers.get(), line.c_str());
    if (!grown) return false;
    if (!headers) headers.reset(grown);
    return true;
  };
  for (const auto& [name, value] : request.headers) {
    // A value of blanks only would make libcurl drop the header; the "Name;" form sends it empty.
    const bool blank = value.find_first_not_of(" \t") == std::string::npos;
    if (!add_header(blank ? name + ";" : name + ": " + value)) {
      return failed(HttpsFailure::ClientUnavailable, transport_failure_text(CURLE_OUT_OF_MEMORY, nullptr));
    }
  }
  // libcurl would otherwise add "Expect: 100-continue" to a larger body and wait for the answer.
  if (request.post_body && !add_header("Expect:")) {
    return failed(HttpsFailure::ClientUnavailable, transport_failure_text(CURLE_OUT_OF_MEMORY, nullptr));
  }

  HttpsResponse response;
  char error_buffer[CURL_ERROR_SIZE] = {0};
  const long timeout = std::max(1L, request.timeout_ms);
  api.easy_setopt(h, CURLOPT_URL, request.url.c_str());
  api.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  api.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  api.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::clamp(request.connect_timeout_ms, 1L, timeout));
  api.easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout);
  api.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for the resolver's time-out
  if (loopback) api.easy_setopt(h, CURLOPT_NOPROXY, "*");
  if (headers) api.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  api.easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
  api.easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
  api.easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  if (request.post_body) {
    api.easy_setopt(h, CURLOPT_POST, 1L);
    api.easy_setopt(h, CURLOPT_POSTFIELDS, request.post_body->data());
    api.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size()));
  }

  const CURLcode rc = api.easy_perform(h);
  api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  if (rc == CURLE_OK) {
    response.body_complete = true;
    return response;
  }
  response.failure = rc == CURLE_OPERATION_TIMEDOUT ? HttpsFailure::TimedOut : HttpsFailure::Transport;
  response.error = transport_failure_text(rc, error_buffer);
  return response;
}

std::string service_base_url(const std::optional<std::string>& setting, std::string_view fallback) {
  std::string url = setting ? trim_unicode_whitespace(*setting) : std::string();
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url.empty() ? std::string(fallback) : url;
}

long service_timeout_ms(const std::optional<std::string>& setting, long fallback) {
  if (!setting || setting->empty()) return fallback;
  long value = 0;
  for (const char c : *setting) {
    if (c < '0' || c > '9') return fallback;
    // Leading zeros change nothing; past the largest time-out the value can only grow.
    value = value * 10 + (c - '0');
    if (value > kMaxServiceTimeoutMs) return fallback;
  }
  return value >= 1 ? value : fallback;
}

}  // namespace varqesh
