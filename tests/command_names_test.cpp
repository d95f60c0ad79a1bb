// The program's command table against the list of its 146 commands: every registered command must
// be on the list with its kind and its parameter keys in order. Areas register their commands as
// their bodies are written, so the table may still hold fewer than all of them.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dispatch/dispatcher.h"
#include "dispatch/registry.h"
#include "support/temp_home.h"

namespace varqesh {
namespace {

struct Known {
  const char* name;
  CommandKind kind;
  std::vector<std::string> params;  // camelCase keys in order (the application handle is no key)
};

constexpr CommandKind S = CommandKind::Sync;
constexpr CommandKind A = CommandKind::Async;

const std::vector<Known>& all_commands() {
  static const std::vector<Known> commands = {
      {"show_save_dialog", A, {"defaultPath"}},
      {"show_open_dialog", A, {}},
      {"show_open_directory_dialog", A, {}},
      {"save_pdf_file_dialog", A, {"defaultPath"}},
      {"save_excel_file_dialog", A, {"defaultPath"}},
      {"save_text_file_dialog", A, {"defaultPath"}},
      {"pick_excel_file", A, {}},
      {"pick_image_file", A, {}},
      {"pick_attachment_file", A, {}},
      {"write_file_bytes", A, {"path", "bytes"}},
      {"write_file_base64", A, {"path", "base64Data"}},
      {"read_file_bytes", A, {"path"}},
      {"open_folder_in_file_manager", A, {"path"}},
      {"force_exit", S, {}},
      {"get_expenses", A, {}},
      {"get_incomes", A, {}},
      {"generate_expense_number", A, {}},
      {"generate_income_number", A, {}},
      {"add_expense", A, {"expense"}},
      {"add_income", A, {"income"}},
      {"update_expense", A, {"id", "expense"}},
      {"update_income", A, {"id", "income"}},
      {"delete_expense", A, {"id"}},
      {"delete_income", A, {"id"}},
      {"get_expense_categories", A, {}},
      {"get_income_categories", A, {}},
      {"add_expense_category", A, {"category"}},
      {"add_income_category", A, {"category"}},
      {"update_expense_category", A, {"id", "category"}},
      {"update_income_category", A, {"id", "category"}},
      {"delete_expense_category", A, {"id"}},
      {"delete_income_category", A, {"id"}},
      {"get_imprest_periods", A, {}},
      {"get_imprest_period", A, {"id"}},
      {"get_imprest_period_expenses", A, {"id"}},
      {"get_imprest_period_incomes", A, {"id"}},
      {"add_imprest_period", A, {"period"}},
      {"update_imprest_period", A, {"id", "period"}},
      {"settle_imprest_period", A, {"id", "settledAt", "settlementAmount"}},
      {"reopen_imprest_period", A, {"id"}},
      {"delete_imprest_period", A, {"id"}},
      {"get_financial_accounts", A, {}},
      {"get_accounts_summary", A, {}},
      {"get_default_financial_account_id", A, {}},
      {"add_financial_account", A, {"account"}},
      {"update_financial_account", A, {"id", "account"}},
      {"delete_financial_account", A, {"id"}},
      {"transfer_between_accounts", A, {"transfer"}},
      {"cancel_account_transfer", A, {"transferId"}},
      {"get_account_ledger", A, {"accountId"}},
      {"delete_account_ledger_entry", A, {"entryId", "cascade"}},
      {"get_contacts", A, {}},
      {"add_contact", A, {"contact"}},
      {"update_contact", A, {"id", "contact"}},
      {"delete_contact", A, {"id"}},
      {"get_contact_summaries", A, {}},
      {"get_tags", A, {}},
      {"add_tag", A, {"name"}},
      {"update_tag", A, {"id", "name"}},
      {"delete_tag", A, {"id"}},
      {"get_contact_tags", A, {"contactId"}},
      {"set_contact_tags", A, {"payload"}},
      {"get_contact_ledger", S, {"contactId"}},
      {"get_contact_transactions", S, {"contactId"}},
      {"apply_contact_payment_out_command", S, {"contactId", "payment"}},
      {"cancel_contact_manual_payment", S, {"paymentId", "hardDelete"}},
      {"create_manual_debt_command", S, {"debt"}},
      {"add_attachment", A, {"entityType", "entityId", "sourcePath", "description"}},
      {"get_attachments", A, {"entityType", "entityId"}},
      {"get_attachment_counts", A, {"entityType"}},
      {"delete_attachment", A, {"id"}},
      {"reassign_attachments", A, {"entityType", "fromEntityId", "toEntityId"}},
      {"open_attachment", A, {"id"}},
      {"get_attachments_dir", A, {}},
      {"get_setting", A, {"key"}},
      {"set_setting", A, {"key", "value"}},
      {"get_network_mode", A, {}},
      {"set_network_mode", A, {"mode"}},
      {"get_server_port", A, {}},
      {"set_server_port", A, {"port"}},
      {"backup_database", A, {"targetPath"}},
      {"restore_database", A, {"sourcePath"}},
      {"get_database_path", A, {}},
      {"get_database_health", A, {}},
      {"reclaim_database_space", A, {}},
      {"create_sample_data", A, {}},
      {"clear_all_data", A, {}},
      {"update_connection_heartbeat", A, {"clientId", "deviceName"}},
      {"get_connection_status", A, {}},
      {"remove_connection_session", A, {"clientId"}},
      {"get_calendar_reminders", S, {"startDate", "endDate"}},
      {"add_calendar_reminder", S, {"reminder"}},
      {"update_calendar_reminder", S, {"id", "reminder"}},
      {"toggle_calendar_reminder", S, {"id", "isCompleted"}},
      {"delete_calendar_reminder", S, {"id"}},
      {"get_financial_events", S, {"startDate", "endDate"}},
      {"get_notifications", A, {"limit"}},
      {"get_unread_notification_count", A, {}},
      {"add_notification", A, {"level", "title", "message"}},
      {"mark_notification_read", A, {"id"}},
      {"mark_all_notifications_read", A, {}},
      {"delete_notification", A, {"id"}},
      {"clear_all_notifications", A, {}},
      {"login", A, {"payload"}},
      {"logout", A, {}},
      {"get_session_info", A, {}},
      {"bootstrap_admin", A, {"password"}},
      {"is_admin_password_default", A, {}},
      {"get_admin_recovery_codes_info", A, {}},
      {"generate_admin_recovery_codes", A, {}},
      {"reset_admin_password_with_recovery_code", A, {"payload"}},
      {"get_users", A, {}},
      {"create_user", A, {"payload"}},
      {"update_user", A, {"payload"}},
      {"delete_user", A, {"userId"}},
      {"get_activity_report", A, {}},
      {"get_roles", A, {}},
      {"get_permissions", A, {}},
      {"get_role_permission_ids", A, {"roleId"}},
      {"set_role_permissions", A, {"payload"}},
      {"get_crm_interactions", A, {"contactId"}},
      {"add_crm_interaction", A, {"interaction"}},
      {"update_crm_interaction", A, {"id", "interaction"}},
      {"delete_crm_interaction", A, {"id"}},
      {"get_crm_interaction_reminders", A, {}},
      {"dismiss_crm_interaction_reminder", A, {"id"}},
      {"get_crm_tasks", A, {}},
      {"add_crm_task", A, {"task"}},
      {"update_crm_task", A, {"id", "task"}},
      {"delete_crm_task", A, {"id"}},
      {"get_overdue_crm_tasks", A, {}},
      {"get_sms_settings", A, {}},
      {"set_sms_setting", A, {"key", "value"}},
      {"test_sms_connection", A, {}},
      {"get_sms_templates", A, {}},
      {"add_sms_template", A, {"template"}},
      {"update_sms_template", A, {"id", "template"}},
      {"delete_sms_template", A, {"id"}},
      {"get_sms_campaigns", A, {}},
      {"create_sms_campaign", A, {"campaign"}},
      {"delete_sms_campaign", A, {"id"}},
      {"get_sms_campaign_recipients", A, {"campaignId", "status"}},
      {"send_bulk_sms", A, {"input"}},
      {"get_sms_log", A, {"limit", "offset", "search", "contactId"}},
      {"get_sms_log_count", A, {"search", "contactId"}},
      {"sync_remote_announcements", A, {}},
  };
  return commands;
}

TEST(CommandNames, TheListIsWhole) {
  std::set<std::string> names;
  size_t sync = 0;
  for (const Known& k : all_commands()) {
    EXPECT_TRUE(names.insert(k.name).second) << k.name;
    const size_t len = std::string(k.name).size();
    EXPECT_TRUE(len >= 5 && len <= 39) << k.name;
    if (k.kind == S) ++sync;
  }
  EXPECT_EQ(names.size(), 146u);
  EXPECT_EQ(sync, 12u);
}

TEST(CommandNames, EveryRegisteredCommandIsKnown) {
  std::map<std::string, const Known*> known;
  for (const Known& k : all_commands()) known[k.name] = &k;
  for (const CommandSpec* spec : CommandTable::global().all()) {
    auto it = known.find(spec->name);
    ASSERT_NE(it, known.end()) << spec->name << " is not one of the program's commands";
    EXPECT_EQ(spec->kind, it->second->kind) << spec->name;
    EXPECT_EQ(spec->params, it->second->params) << spec->name;
    EXPECT_TRUE(static_cast<bool>(spec->fn) != static_cast<bool>(spec->deferred))
        << spec->name << " needs exactly one of a function and a deferred function";
  }
}

}  // namespace
}  // namespace varqesh

namespace varqesh {
namespace {

// What a decoding failure names: the key and the reason of
// "invalid args `{key}` for command `{command}`: {reason}", for the command's own name.
struct Named {
  std::string key;
  std::string reason;
};

std::optional<Named> named_failure(const std::string& command, const Reply& r) {
  const std::string head = "invalid args `";
  const std::string mid = "` for command `" + command + "`: ";
  if (r.ok || r.error.rfind(head, 0) != 0) return std::nullopt;
  const size_t at = r.error.find(mid, head.size());
  if (at == std::string::npos) return std::nullopt;
  return Named{r.error.substr(head.size(), at - head.size()), r.error.substr(at + mid.size())};
}

class CommandArguments : public testing::BookTest {};

// Every registered command decodes its parameters in their declared order, under their declared
// keys, and names itself in the texts. An object is a value that no parameter type takes (a record
// reads it and misses its first field), so with the keys before position k left out and those from
// k on holding an object, the failure must name the first required key before k, or else key k.
TEST_F(CommandArguments, DecodedInDeclaredOrder) {
  for (const CommandSpec* spec : CommandTable::global().all()) {
    const std::vector<std::string>& params = spec->params;
    std::optional<size_t> first_required;  // learnt from the missing-key answers
    for (size_t k = 0; k < params.size(); ++k) {
      Json args = Json::object();
      for (size_t i = k; i < params.size(); ++i) args[params[i]] = Json::object();
      const Reply r = run_command_blocking(app_, spec->name, args);
      const auto named = named_failure(spec->name, r);
      ASSERT_TRUE(named.has_value()) << spec->name << " with " << args.dump() << ": "
                                     << (r.ok ? r.value.dump() : r.error);
      const std::string missing = "command " + spec->name + " missing required key ";
      if (first_required) {
        EXPECT_EQ(named->key, params[*first_required]) << spec->name << " with " << args.dump();
        EXPECT_EQ(named->reason, missing + named->key) << spec->name;
      } else if (k > 0 && named->key == params[k - 1]) {
        EXPECT_EQ(named->reason, missing + named->key) << spec->name;
        first_required = k - 1;
      } else {
        EXPECT_EQ(named->key, params[k]) << spec->name << " with " << args.dump();
        EXPECT_NE(named->reason.rfind("command ", 0), 0u) << spec->name << ": " << named->reason;
      }
    }
  }
}

}  // namespace
}  // namespace varqesh
