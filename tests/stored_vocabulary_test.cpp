// The stored vocabularies (payment statuses, payment methods, ledger directions and source types,
// account, document, manual payment and debt types, the statuses of cheques, instalments, imprest
// periods, CRM tasks and SMS messages and campaigns): every text the program's SQL compares one of
// these columns with, or gives it by default, is a named value of its vocabulary, so a misspelt
// literal in a statement ('pendng') fails here instead of matching no row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "areas/accounts/account_types.h"
#include "areas/accounts/ledger.h"
#include "areas/accounts/ledger_source_types.h"
#include "areas/accounts/payment_methods.h"
#include "areas/crm/task_statuses.h"
#include "areas/imprest/period_statuses.h"
#include "areas/payments/cheque_statuses.h"
#include "areas/payments/payment_records.h"
#include "areas/sms/sms_statuses.h"
#include "db/cashflow_statuses.h"
#include "db/document_vocabulary.h"

namespace varqesh {
namespace {

namespace fs = std::filesystem;

struct Literal {
  std::string file, column, text;
  int line = 0;
  std::string table;  // the table whose CREATE TABLE text holds the line; empty outside one
};

// Each `column = 'text'`, `column <> 'text'` and `column IN ('a', 'b')` of the columns `compared`,
// and each `column TEXT DEFAULT 'text'` of the columns `defaulted` (both regex alternations; none
// when empty), in the sources under src/`folder`, comments left out.
std::vector<Literal> column_literals(const std::string& compared_columns, const std::string& defaulted_columns,
                                     const std::string& folder) {
  const std::regex compared(R"(\b()" + compared_columns + R"()\s*(=|<>|!=|\bIN\b)\s*\(?\s*('[^']*'(\s*,\s*'[^']*')*))");
  const std::regex defaulted(R"(\b()" + defaulted_columns + R"()\s+TEXT[A-Z ]*\bDEFAULT\s+('[^']*'))");
  static const std::regex quoted("'([^']*)'");
  static const std::regex table_start(R"(CREATE TABLE IF NOT EXISTS (\w+) \()");
  static const std::regex table_end(R"(^\);|^\)SQL)");
  std::vector<Literal> out;
  const fs::path root = fs::path(VARQESH_SOURCE_DIR) / folder;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(entry.path());
    std::string line, table;
    std::smatch started;
    for (int number = 1; std::getline(in, line); ++number) {
      if (std::regex_search(line, started, table_start)) table = started[1];
      if (std::regex_search(line, table_end)) table.clear();
      const size_t comment = line.find("//");
      if (comment != std::string::npos && line.find('"') > comment) line.erase(comment);
      auto collect = [&](const std::regex& pattern, int list_group) {
        for (std::sregex_iterator m(line.begin(), line.end(), pattern), end; m != end; ++m) {
          const std::string list = (*m)[list_group];
          for (std::sregex_iterator q(list.begin(), list.end(), quoted); q != end; ++q)
            out.push_back({fs::relative(entry.path(), root).string(), (*m)[1], (*q)[1], number, table});
        }
      };
      if (!compared_columns.empty()) collect(compared, 3);
      if (!defaulted_columns.empty()) collect(defaulted, 2);
    }
  }
  return out;
}

bool is_named(const std::vector<std::string_view>& vocabulary, const std::string& text) {
  return std::find(vocabulary.begin(), vocabulary.end(), text) != vocabulary.end();
}

template <size_t N>
std::vector<std::string_view> named(const std::array<std::string_view, N>& values) {
  return {values.begin(), values.end()};
}

std::vector<std::string_view> joined(std::vector<std::string_view> a, const std::vector<std::string_view>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(StoredVocabulary, EveryStatusMethodAndDirectionInTheSqlIsANamedValue) {
  // A payment_status column holds an expense's or income's status or an invoice's.
  std::vector<std::string_view> statuses(kCashflowStatuses.begin(), kCashflowStatuses.end());
  for (const char* invoice : {kInvoicePaid, kInvoicePartial, kInvoiceUnpaid}) statuses.push_back(invoice);
  const std::vector<std::string_view> methods(kPaymentMethods.begin(), kPaymentMethods.end());
  const std::vector<std::string_view> directions(kLedgerDirections.begin(), kLedgerDirections.end());
  const std::vector<Literal> literals =
      column_literals("payment_status|payment_method|direction", "payment_status|payment_method", "");
  ASSERT_FALSE(literals.empty()) << "no SQL found under " << VARQESH_SOURCE_DIR;
  for (const Literal& l : literals) {
    const auto& vocabulary = l.column == "payment_status"   ? statuses
                             : l.column == "payment_method" ? methods
                                                            : directions;
    EXPECT_TRUE(is_named(vocabulary, l.text)) << l.file << ":" << l.line << ": " << l.column << " '" << l.text << "'";
  }
}

// The contact ledger reads the statuses of the payments area's rows (manual payments and debts,
// invoice payments, instalment sales) and names them in its SQL.
TEST(StoredVocabulary, EveryStatusInTheContactLedgersSqlIsAPaymentsStatus) {
  const std::vector<std::string_view> statuses{kManualPaymentActive,
                                               kManualPaymentSettled,
                                               kManualPaymentCancelled,
                                               kDebtActive,
                                               kDebtPaid,
                                               kDocumentPaymentCompleted,
                                               kInstallmentSaleCompleted,
                                               kInstallmentSaleActive,
                                               kInstallmentSaleOverdue};
  const std::vector<Literal> literals = column_literals("status", "", "areas/contact_ledger");
  ASSERT_FALSE(literals.empty());
  for (const Literal& l : literals)
    EXPECT_TRUE(is_named(statuses, l.text)) << l.file << ":" << l.line << ": status '" << l.text << "'";
}

// The schema's default of each column below is a named value of the column's vocabulary, and each
// of these defaults is found (a schema the scan no longer reads would pass unseen).
TEST(StoredVocabulary, EveryDefaultOfTheSchemasVocabularyColumnsIsANamedValue) {
  const auto cheques = named(kChequeStatuses);
  const auto messages = named(kSmsMessageStatuses);
  const std::map<std::pair<std::string, std::string>, std::vector<std::string_view>> vocabularies{
      {{"financial_accounts", "account_type"}, named(kAccountTypes)},
      {{"cheques_received", "status"}, cheques},
      {{"cheques_issued", "status"}, cheques},
      {{"imprest_periods", "status"}, named(kImprestPeriodStatuses)},
      {{"crm_tasks", "status"}, named(kCrmTaskStatuses)},
      {{"sms_campaigns", "status"}, named(kSmsCampaignStatuses)},
      {{"sms_campaign_recipients", "status"}, messages},
      {{"sms_log", "status"}, messages},
      {{"sms_log", "direction"}, named(kSmsDirections)},
      {{"contact_manual_payments", "status"}, {kManualPaymentActive, kManualPaymentSettled, kManualPaymentCancelled}},
      {{"manual_debts", "status"}, {kDebtActive, kDebtPaid}},
      {{"document_payments", "status"}, {kDocumentPaymentCompleted}},
      {{"installment_sales", "status"}, {kInstallmentSaleCompleted, kInstallmentSaleActive, kInstallmentSaleOverdue}},
      {{"installments", "status"}, named(kInstallmentStatuses)},
      {{"documents", "type"}, named(kDocumentTypes)},
      {{"cheques_received", "document_type"}, named(kDocumentTypes)},
      {{"cheques_issued", "document_type"}, named(kDocumentTypes)},
  };
  std::set<std::pair<std::string, std::string>> seen;
  for (const Literal& l : column_literals("", "status|account_type|direction|type|document_type", "db")) {
    const auto it = vocabularies.find({l.table, l.column});
    if (it == vocabularies.end()) continue;
    seen.insert(it->first);
    EXPECT_TRUE(is_named(it->second, l.text))
        << l.file << ":" << l.line << ": " << l.table << "." << l.column << " DEFAULT '" << l.text << "'";
  }
  for (const auto& [column, vocabulary] : vocabularies)
    EXPECT_TRUE(seen.count(column)) << "no default found for " << column.first << "." << column.second;
}

// An area's SQL that compares one of these columns with a literal names a value of the column's
// vocabulary (the sources write the named values themselves; a literal is what this guards).
TEST(StoredVocabulary, EveryLiteralAnAreaComparesItsVocabularyColumnWithIsANamedValue) {
  struct Case {
    const char* folder;
    const char* column;
    std::vector<std::string_view> vocabulary;
  };
  const Case cases[] = {
      {"", "account_type", named(kAccountTypes)},
      {"", "source_type", named(kLedgerSourceTypes)},
      {"areas/contact_ledger", "payment_type", named(kManualPaymentTypes)},
      {"areas/contact_ledger", "debt_type", named(kDebtTypes)},
      {"areas/imprest", "status", named(kImprestPeriodStatuses)},
      {"areas/crm", "status", named(kCrmTaskStatuses)},
      {"areas/sms", "status", joined(named(kSmsMessageStatuses), named(kSmsCampaignStatuses))},
  };
  for (const Case& c : cases) {
    for (const Literal& l : column_literals(c.column, "", c.folder))
      EXPECT_TRUE(is_named(c.vocabulary, l.text))
          << c.folder << "/" << l.file << ":" << l.line << ": " << l.column << " '" << l.text << "'";
  }
}

TEST(StoredVocabulary, TheStoredTextsStayAsBooksHoldThem) {
  const std::vector<std::string_view> expected_statuses{"paid", "received", "pending", "cancelled"};
  const std::vector<std::string_view> expected_methods{"cash", "card", "cheque", "other", "credit", "transfer"};
  const std::vector<std::string_view> expected_directions{"in", "out"};
  EXPECT_EQ(std::vector<std::string_view>(kCashflowStatuses.begin(), kCashflowStatuses.end()), expected_statuses);
  EXPECT_EQ(std::vector<std::string_view>(kPaymentMethods.begin(), kPaymentMethods.end()), expected_methods);
  EXPECT_EQ(std::vector<std::string_view>(kLedgerDirections.begin(), kLedgerDirections.end()), expected_directions);
  const std::pair<std::vector<std::string_view>, std::vector<std::string_view>> vocabularies[] = {
      {named(kAccountTypes), {"bank", "cash"}},
      {named(kLedgerSourceTypes),
       {"opening", "opening_adjustment", "transfer", "expense", "income", "manual_payment", "document_payment",
        "manual_debt_payment", "manual_debt_opening", "cheque_cashed"}},
      {named(kManualPaymentTypes), {"pay_to_customer", "receive_from_customer"}},
      {named(kDebtTypes), {"payable", "receivable"}},
      {named(kInstallmentStatuses), {"unpaid", "paid"}},
      {named(kDocumentTypes), {"sale", "purchase", "return_sale", "return_purchase"}},
      {named(kDocumentStatuses), {"confirmed", "cancelled"}},
      {named(kChequeStatuses), {"pending", "in_hand", "issued", "delivered", "cashed", "cancelled", "returned"}},
      {named(kChequeKinds), {"received", "issued"}},
      {named(kImprestPeriodStatuses), {"open", "settled"}},
      {named(kCrmTaskStatuses), {"pending", "overdue", "done"}},
      {named(kSmsMessageStatuses), {"pending", "sent", "failed"}},
      {named(kSmsCampaignStatuses), {"pending", "sending", "completed", "failed", "partial"}},
      {named(kSmsDirections), {"outbound"}},
  };
  for (const auto& [vocabulary, expected] : vocabularies) EXPECT_EQ(vocabulary, expected);
}

}  // namespace
}  // namespace varqesh
