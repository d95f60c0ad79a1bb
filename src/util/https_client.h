// The program's one client for outside web services (the announcement service, the SMS gateway):
// a single request per call over libcurl, with nothing kept between calls.
//
// Every request verifies the server's certificate and host name, follows no redirect, and is
// bounded by a connect and a total time-out. The address is https, or plain http to this PC only
// (127.0.0.1, ::1, localhost), which is what the tests' fake services use; a proxy is never asked to
// reach this PC. A header whose name or value holds CR, LF or NUL is refused before anything is
// sent (and before the address is looked at), so no caller's text can add a header line of its own.
// A header whose value is blanks only is sent with an empty value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varqesh {

// Why an exchange gave no (whole) reply. The text that goes with it is a Persian sentence the user
// can read, with libcurl's own wording in brackets behind it ("نشانی سرویس پیدا نشد؛ …
// (Could not resolve host: …)"); a caller with words of its own for a kind maps the kind to them.
enum class HttpsFailure {
  None,
  AddressRefused,     // not https, and not plain http to this PC; or not an address at all
  HeaderRefused,      // CR, LF or NUL in a header's name or value
  ClientUnavailable,  // the client could not be set up
  TimedOut,           // the total or the connect time-out ran out
  Transport,          // name resolution, connection, TLS (an untrusted certificate) or protocol
};

struct HttpsRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // name and value, sent in this order
  std::optional<std::string> post_body;                      // POST with this body; GET when absent
  long timeout_ms = 10000;                                   // the whole exchange, reply body included
  long connect_timeout_ms = 10000;                           // never more than timeout_ms
};

// The reply, as far as it came. status is 0 when none came (failure then says why); a reply whose
// body broke off (a time-out while reading it, a lost connection) has its status, body_complete
// false and the failure.
struct HttpsResponse {
  long status = 0;
  std::string body;
  bool body_complete = false;
  HttpsFailure failure = HttpsFailure::None;
  std::string error;  // the failure's text; empty when none
};

// Sends one request and waits for its reply, within the request's time-outs. Never throws.
HttpsResponse https_exchange(const HttpsRequest& request);

// 127.0.0.1, ::1 (bracketed or not) and localhost, in any case.
bool is_loopback_host(std::string_view host);

// A service's base address from its setting: trimmed, without trailing slashes, `fallback` when the
// setting is absent or leaves nothing.
std::string service_base_url(const std::optional<std::string>& setting, std::string_view fallback);

// A time-out in milliseconds from its setting: plain decimal digits (leading zeros allowed) whose
// value is from 1 to 600000, else `fallback`.
long service_timeout_ms(const std::optional<std::string>& setting, long fallback);

}  // namespace varqesh
