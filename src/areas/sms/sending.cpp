// Direct sends: the phone normalisation every number passes before it reaches the gateway, and
// send_bulk_sms, one request for the whole list.
#include "app/app.h"
#include "areas/sms/sms.h"
#include "util/error.h"

namespace varqesh {

namespace {

// Brings phone numbers to one form and sends one message to all of them in a single request.
// send_bulk_sms reads the credentials, normalises the list, waits for the gateway and then logs
// the outcome. The one request succeeds or fails as a whole, so the counts and log rows are all
// sent or all failed.
constexpr const char* kSentText = "پیامک با موفقیت ارسال شد";

}  // namespace

std::string digits_only(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

std::string normalize_phone_number(std::string_view text) {
  const std::string digits = digits_only(text);
  const size_t first = digits.find_first_not_of('0');
  const std::string rest = first == std::string::npos ? std::string() : digits.substr(first);
  // Both "0912" and "0098912" end as "98912": the first gains the prefix, the second already has
  // it once its zeros are gone.
  if (rest.size() >= 2 && rest.compare(0, 2, "98") == 0) return rest;
  return "98" + rest;
}

std::vector<std::string> normalize_phone_list(const std::vector<std::string>& phones) {
  std::vector<std::string> out;
  out.reserve(phones.size());
  // No entry is dropped or merged, because the log pairs phones with contact ids by position.
  for (const std::string& phone : phones) out.push_back(normalize_phone_number(phone));
  return out;
}

BulkSmsResult send_bulk_sms(AppHandle& app, const BulkSmsInput& input) {
  const SmsCredentials credentials = read_sms_credentials(app);
  if (!is_given_api_key(credentials.api_key) || credentials.line_number.empty()) {
    throw AppError(kMissingCredentialsText);
  }
  const std::vector<std::string> phones = normalize_phone_list(input.phones);
  const auto count = static_cast<int64_t>(phones.size());

  const GatewaySendOutcome outcome =
      sms_gateway_send_bulk(credentials.endpoint, credentials.api_key, credentials.line_number, phones, input.message);
  BulkSmsResult result;
  if (outcome.error) {
    // The failure is logged and returned, not thrown, so the page gets the count and the text.
    log_sms_failed(app, phones, input.message, input.contact_ids, *outcome.error);
    result.failed_count = count;
    result.message = *outcome.error;
    return result;
  }
  log_sms_sent(app, phones, input.message, input.contact_ids);
  result.success = true;
  result.sent_count = count;
  result.message = kSentText;
  result.response = outcome.reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return result;
}

}  // namespace varqesh
