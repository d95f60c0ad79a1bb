// Fuzzes the desktop argument decoder: any JSON text the page could send as a command's argument
// object, decoded under every parameter type and argument record the commands declare, and read as
// some of the LAN channel's parameter sets. A decoding either gives a value that matches what was
// sent or fails with the decoder's own text; any other exception, a crash or a sanitizer report is
// a fault. The same bytes go through the search key and
// the stored-date reading of the cashflow lists as they stand, valid UTF-8 or not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "areas/accounts/account_records.h"
#include "areas/auth/user_records.h"
#include "areas/calendar/calendar_records.h"
#include "areas/cashflow/cashflow_records.h"
#include "areas/cashflow/category_records.h"
#include "areas/contacts/contact_inputs.h"
#include "areas/crm/crm_records.h"
#include "areas/imprest/imprest_records.h"
#include "areas/payments/payment_records.h"
#include "areas/tags/tag_records.h"
#include "dispatch/args.h"
#include "dispatch/lan_params.h"
#include "util/jalali.h"
#include "util/text.h"

using namespace varqesh;

namespace {

constexpr std::string_view kCommand = "fuzz_command";

[[noreturn]] void fault(const char* what, std::string_view key, const std::string& detail) {
  std::fprintf(stderr, "%s under `%.*s`: %s\n", what, static_cast<int>(key.size()), key.data(), detail.c_str());
  std::abort();
}

// Decodes T under `key`; a failure must carry the decoder's prefix. Gives the value when it decoded.
template <class T>
std::optional<T> decode(const Json& args, std::string_view key) {
  try {
    return decode_arg<T>(args, kCommand, key);
  } catch (const AppError& e) {
    const std::string prefix = invalid_args_text(kCommand, key, "");
    if (std::string_view(e.text()).substr(0, prefix.size()) != prefix)
      fault("a failure without the decoder's prefix", key, e.text());
    return std::nullopt;
  }
}

// Reads the value under `key` as a LAN parameter set of the fields; a failure must carry the LAN
// channel's prefix.
template <class... Ts>
void read_lan_set(const Json& args, std::string_view key, const std::vector<std::string>& fields) {
  const Json* value = find_arg(args, key);
  if (value == nullptr) return;
  try {
    lan_param_set<Ts...>(*value, fields);
  } catch (const AppError& e) {
    if (std::string_view(e.text()).substr(0, kInvalidParameters.size()) != kInvalidParameters) {
      fault("a LAN failure without its prefix", key, e.text());
    }
  }
}

void check_integer(const Json& args, std::string_view key, const std::optional<int64_t>& got) {
  if (!got) return;
  const Json* sent = find_arg(args, key);
  if (sent == nullptr || !sent->is_number_integer() || sent->get<int64_t>() != *got ||
      (sent->is_number_unsigned() && sent->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))) {
    fault("an i64 that is not what was sent", key, sent ? sent->dump() : "absent");
  }
}

void check_text(const Json& args, std::string_view key, const std::optional<std::string>& got) {
  if (!got) return;
  const Json* sent = find_arg(args, key);
  if (sent == nullptr || !sent->is_string() || sent->get_ref<const std::string&>() != *got) {
    fault("a string that is not what was sent", key,
          sent ? sent->dump(-1, ' ', false, Json::error_handler_t::replace) : "absent");
  }
}

void decode_all(const Json& args) {
  check_integer(args, "id", decode<int64_t>(args, "id"));
  check_text(args, "name", decode<std::string>(args, "name"));
  decode<int32_t>(args, "limit");
  decode<uint16_t>(args, "port");
  decode<uint8_t>(args, "level");
  decode<uint32_t>(args, "count");
  decode<uint64_t>(args, "size");
  decode<bool>(args, "flag");
  decode<SecretText>(args, "password");
  decode<Json>(args, "payload");
  decode<std::optional<int64_t>>(args, "accountId");
  decode<std::optional<std::string>>(args, "search");
  decode<std::vector<int64_t>>(args, "ids");
  decode<std::vector<std::string>>(args, "phones");
  decode<std::optional<std::vector<std::optional<int64_t>>>>(args, "values");
  decode<ExpenseInput>(args, "expense");
  decode<IncomeInput>(args, "income");
  decode<FinancialAccountInput>(args, "account");
  decode<AccountTransferInput>(args, "transfer");
  decode<ContactInput>(args, "contact");
  decode<ImprestPeriodInput>(args, "period");
  decode<ManualPaymentInput>(args, "payment");
  decode<ManualDebtInput>(args, "debt");
  decode<std::vector<ExpenseInput>>(args, "expenses");
  decode<CategoryInput>(args, "category");
  decode<CalendarReminderInput>(args, "reminder");
  decode<ContactTagInput>(args, "tags");
  decode<UserInput>(args, "user");
  decode<UpdateUserInput>(args, "update");
  decode<RolePermissionInput>(args, "permissions");
  decode<CrmInteractionInput>(args, "interaction");
  decode<CrmTaskInput>(args, "task");
  decode<CashflowQuery>(args, "query");
  // Parameter sets as the LAN channel reads them, from the same values.
  read_lan_set<int64_t, ContactInput>(args, "contactParams", {"id", "contact"});
  read_lan_set<int64_t, ManualPaymentInput>(args, "paymentParams", {"contact_id", "payment"});
  read_lan_set<int64_t, CalendarReminderInput>(args, "reminderParams", {"id", "reminder"});
  read_lan_set<std::string, std::string>(args, "range", {"start_date", "end_date"});
}

}  // namespace

// The texts the cashflow lists search and filter by, from any bytes: the search key is well-formed
// UTF-8 and a stored date's day, when it has one, is a real day.
void check_search_texts(std::string_view bytes) {
  const std::string key = search_key(bytes);
  if (!is_valid_utf8(key)) fault("a search key that is not UTF-8", "search", key);
  if (const auto day = record_day(bytes); day && !is_valid_gregorian(*day))
    fault("a record day that does not exist", "date", iso_day_text(*day));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_search_texts(std::string_view(reinterpret_cast<const char*>(data), size));
  // The first byte chooses the payload's shape: the text as JSON, or the bytes as a raw payload.
  if (size > 0 && data[0] == 0xB7) {
    const Json binary = Json::binary(std::vector<std::uint8_t>(data + 1, data + size));
    for (std::string_view key : {"id", "expense", "accountId"}) {
      if (decode<std::optional<int64_t>>(binary, key)) fault("a bytes payload decoded", key, "");
    }
    return 0;
  }
  const Json args = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;
  decode_all(args);
  // The same value as the only member of an object, and inside a list: the forms a record takes.
  decode_all(Json{{"expense", args},
                  {"id", args},
                  {"contact", args},
                  {"ids", args},
                  {"payment", args},
                  {"transfer", args},
                  {"period", args},
                  {"debt", args},
                  {"account", args},
                  {"name", args},
                  {"user", args},
                  {"task", args},
                  {"interaction", args},
                  {"contactParams", args},
                  {"paymentParams", args},
                  {"range", args},
                  {"query", args}});
  decode_all(Json{{"expenses", Json::array({args, args})}});
  return 0;
}
