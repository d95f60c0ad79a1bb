// Fuzzes the LAN routes' body reader: any bytes a client could post, read as each route's request
// record, and the invoke payload's key rewriting. A body is read or refused with a status of the
// documented four; nothing else may happen (no exception, crash or sanitizer report).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "dispatch/lan_params.h"
#include "server/request_body.h"

using namespace varqesh;

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

template <class R>
const R* read_as(std::string_view body, std::variant<R, BodyRefusal>& out) {
  out = read_request_body<R>(body);
  if (const auto* refusal = std::get_if<BodyRefusal>(&out)) {
    const int s = refusal->status;
    if (s != 400 && s != 422) fault("a refusal with another status", std::to_string(s));
    if (refusal->reason.empty()) fault("a refusal without a reason", std::to_string(s));
    return nullptr;
  }
  return &std::get<R>(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  std::variant<LoginRequest, BodyRefusal> login;
  read_as(body, login);
  std::variant<ResetAdminPasswordRequest, BodyRefusal> reset;
  read_as(body, reset);
  std::variant<InvokeRequest, BodyRefusal> invoke;
  if (const InvokeRequest* request = read_as(body, invoke)) {
    const Json payload = snake_case_keys(request->payload);
    const Json data_form = to_lan_json(payload);
    if (data_form.size() != payload.size()) fault("the data form lost members", request->command);
    // The reply writer's form of a text that may hold any bytes.
    (void)data_form.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  (void)is_json_media_type(body.substr(0, 64));
  return 0;
}
