// The LAN dispatch: the commands a LAN client may run, the permission each one needs, and running
// a command's LAN side from the program's command table; and running a declared command for a LAN
// route.
#include "server/lan_dispatch.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "app/app.h"
#include "areas/auth/access_control.h"
#include "dispatch/registry.h"
#include "records/lan_params.h"
#include "util/error.h"
#include "util/text.h"

namespace varqesh {

namespace {

// Reads that every role's screens show, and the page's own housekeeping (presence, the session),
// need no permission beyond being signed in. The user-management commands check "users.manage" in
// their bodies as well; it is named here too, so that the table says what every command needs.
constexpr const char* kOpen = nullptr;

constexpr ServedLanCommand kServedCommands[] = {
    // Expenses, incomes and their categories.
    {"get_expenses", kOpen},
    {"get_incomes", kOpen},
    {"get_expenses_page", kOpen},
    {"get_incomes_page", kOpen},
    {"get_expense", kOpen},
    {"get_income", kOpen},
    {"get_pending_expense_total", kOpen},
    {"generate_expense_number", kOpen},
    {"generate_income_number", kOpen},
    {"add_expense", kCashflowManage},
    {"update_expense", kCashflowManage},
    {"delete_expense", kCashflowManage},
    {"add_income", kCashflowManage},
    {"update_income", kCashflowManage},
    {"delete_income", kCashflowManage},
    {"get_expense_categories", kOpen},
    {"get_income_categories", kOpen},
    {"add_expense_category", kCashflowManage},
    {"add_income_category", kCashflowManage},
    {"update_expense_category", kCashflowManage},
    {"update_income_category", kCashflowManage},
    {"delete_expense_category", kCashflowManage},
    {"delete_income_category", kCashflowManage},
    // Financial accounts and their ledger.
    {"get_financial_accounts", kOpen},
    {"get_accounts_summary", kOpen},
    {"get_default_financial_account_id", kOpen},
    {"add_financial_account", kAccountsManage},
    {"update_financial_account", kAccountsManage},
    {"delete_financial_account", kAccountsManage},
    {"transfer_between_accounts", kAccountsManage},
    {"cancel_account_transfer", kAccountsManage},
    {"get_account_ledger", kOpen},
    {"delete_account_ledger_entry", kAccountsManage},
    // Contacts and tags.
    {"get_contacts", kOpen},
    {"get_contacts_page", kOpen},
    {"add_contact", kCustomersManage},
    {"update_contact", kCustomersManage},
    {"delete_contact", kCustomersManage},
    {"get_contact_summaries", kOpen},
    {"get_tags", kOpen},
    {"add_tag", kCustomersManage},
    {"update_tag", kCustomersManage},
    {"delete_tag", kCustomersManage},
    {"get_contact_tags", kOpen},
    {"set_contact_tags", kCustomersManage},
    // A contact's ledger, payments and debts.
    {"get_contact_ledger", kOpen},
    {"get_contact_transactions", kOpen},
    {"apply_contact_payment_out_command", kCustomersManage},
    {"cancel_contact_manual_payment", kCustomersManage},
    {"create_manual_debt_command", kCustomersManage},
    // Attachments of expenses and incomes. open_attachment is not served: it would open the file on
    // the server PC's screen.
    {"add_attachment", kCashflowManage},
    {"get_attachments", kOpen},
    {"get_attachment_counts", kOpen},
    {"delete_attachment", kCashflowManage},
    {"reassign_attachments", kCashflowManage},
    {"get_attachments_dir", kOpen},
    // Settings and maintenance. set_setting itself refuses the keys only this PC may change.
    {"get_setting", kOpen},
    {"get_settings", kOpen},
    {"set_setting", kSettingsUpdate},
    {"get_database_path", kOpen},
    {"get_database_health", kOpen},
    {"reclaim_database_space", kSettingsManage},
    {"get_connection_status", kOpen},
    {"update_connection_heartbeat", kOpen},
    {"remove_connection_session", kOpen},
    // Calendar: the reminders are the fund's own, written by those who keep the fund.
    {"get_calendar_reminders", kOpen},
    {"add_calendar_reminder", kCashflowManage},
    {"update_calendar_reminder", kCashflowManage},
    {"toggle_calendar_reminder", kCashflowManage},
    {"delete_calendar_reminder", kCashflowManage},
    {"get_financial_events", kOpen},
    // Users, roles and access.
    {"logout", kOpen},
    {"get_session_info", kOpen},
    {"bootstrap_admin", kUsersManage},
    {"is_admin_password_default", kUsersManage},
    {"get_admin_recovery_codes_info", kUsersManage},
    {"generate_admin_recovery_codes", kUsersManage},
    {"reset_admin_password_with_recovery_code", kUsersManage},
    {"get_users", kUsersManage},
    {"create_user", kUsersManage},
    {"update_user", kUsersManage},
    {"delete_user", kUsersManage},
    {"get_activity_report", kUsersManage},
    {"get_roles", kOpen},
    {"get_permissions", kOpen},
    {"get_role_permission_ids", kOpen},
    {"set_role_permissions", kUsersManage},
};

Reply failure(std::string text) { return Reply{false, nullptr, std::move(text)}; }

// Commands whose LAN parameters are not their desktop ones: the LAN payload is read in the
// command's own LAN form and handed to the desktop function as the desktop's arguments.
using LanArgumentReader = Json (*)(const Json& payload);

// On the desktop the page always sends the hard-delete choice; a LAN client may leave it out, or
// send null, for a plain cancellation.
Json cancel_manual_payment_args(const Json& payload) {
  const auto p = lan_params<CancelContactManualPaymentParams>(payload);
  return Json{{"paymentId", p.payment_id}, {"hardDelete", p.hard_delete.value_or(false)}};
}

// A source path sent by a LAN client names a file of the client's PC, which means nothing here,
// while on this PC it could name any file the program may read (the book itself, the system's
// secrets) and copy it into the book: over the LAN an attachment is refused once its parameters
// read, before any file is looked at.
Json refuse_attachment_from_path(const Json& payload) {
  lan_params<AddAttachmentParams>(payload);
  throw AppError(kLanAttachmentFromPathText);
}

struct LanArguments {
  std::string_view command;
  LanArgumentReader read;
};

constexpr LanArguments kLanArguments[] = {
    {"cancel_contact_manual_payment", &cancel_manual_payment_args},
    {"add_attachment", &refuse_attachment_from_path},
};

LanArgumentReader lan_argument_reader(std::string_view command) {
  for (const LanArguments& a : kLanArguments) {
    if (a.command == command) return a.read;
  }
  return nullptr;
}

}  // namespace

std::string unknown_command_text(std::string_view name) {
  std::string out = "Unknown command: ";
  out += quoted_input(name);
  return out;
}

std::span<const ServedLanCommand> lan_served_commands() { return kServedCommands; }

const ServedLanCommand* find_served_lan_command(std::string_view name) {
  const auto it = std::find_if(std::begin(kServedCommands), std::end(kServedCommands),
                               [&](const ServedLanCommand& c) { return c.command == name; });
  return it == std::end(kServedCommands) ? nullptr : &*it;
}

Reply lan_dispatch(AppHandle& app, const std::string& command, const Json& payload) {
  const ServedLanCommand* served = find_served_lan_command(command);
  // A served command whose area is not built yet is unknown, like any other name.
  const CommandEntry* entry = served != nullptr ? CommandTable::global().find(command) : nullptr;
  if (entry == nullptr || !entry->lan) return failure(unknown_command_text(command));

  const LanCommandForm* form = find_lan_command_form(command);
  if (form == nullptr || form->form != entry->lan_form || form->key != entry->lan_key) {
    // The declaration no longer reads the parameters the LAN clients send.
    std::cerr << "[Server] " << command << " is declared with other parameters than its LAN form" << std::endl;
    return failure(kInternalErrorText);
  }
  try {
    if (served->permission != nullptr) {
      // Checked and let go before the command runs: the command takes the book's lock itself.
      auto db = app.lock_db();
      require_permission(db.conn(), served->permission);
    }
    const LanArgumentReader read = lan_argument_reader(command);
    // A long list comes already written in the LAN's key order; any other answer is put in it as
    // the invoke route writes it out, after the request lock.
    return read != nullptr && entry->fn ? entry->fn(app, read(payload)) : entry->lan(app, payload);
  } catch (...) {
    return failure(lan_failure_text(std::current_exception()));
  }
}

std::string lan_failure_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const AppError& err) {
    return err.text();
  } catch (const std::exception& err) {
    std::cerr << "[Server] a request failed: " << err.what() << std::endl;
  } catch (...) {
    std::cerr << "[Server] a request failed" << std::endl;
  }
  return kInternalErrorText;
}

Reply run_declared_command(AppHandle& app, std::string_view name, const Json& args, const std::string& missing_text) {
  const CommandEntry* entry = CommandTable::global().find(name);
  if (entry == nullptr || !entry->fn) return Reply{false, nullptr, missing_text};
  try {
    return entry->fn(app, args);
  } catch (...) {
    return Reply{false, nullptr, lan_failure_text(std::current_exception())};
  }
}

}  // namespace varqesh
