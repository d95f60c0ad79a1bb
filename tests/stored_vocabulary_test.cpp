// The stored vocabularies (payment statuses, payment methods, ledger directions): every text the
// program's SQL compares one of these columns with, or gives it by default, is a named value of its
// vocabulary, so a misspelt literal in a statement ('pendng') fails here instead of matching no row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "areas/accounts/ledger.h"
#include "areas/accounts/payment_methods.h"
#include "areas/payments/payment_records.h"
#include "db/cashflow_statuses.h"

namespace varqesh {
namespace {

namespace fs = std::filesystem;

struct Literal {
  std::string file, column, text;
  int line = 0;
};

// Each `column = 'text'`, `column <> 'text'` and `column IN ('a', 'b')` of the columns `compared`,
// and each `column TEXT DEFAULT 'text'` of the columns `defaulted` (both regex alternations; none
// when empty), in the sources under src/`folder`, comments left out.
std::vector<Literal> column_literals(const std::string& compared_columns, const std::string& defaulted_columns,
                                     const std::string& folder) {
  const std::regex compared(R"(\b()" + compared_columns + R"()\s*(=|<>|!=|\bIN\b)\s*\(?\s*('[^']*'(\s*,\s*'[^']*')*))");
  const std::regex defaulted(R"(\b()" + defaulted_columns + R"()\s+TEXT[A-Z ]*\bDEFAULT\s+('[^']*'))");
  static const std::regex quoted("'([^']*)'");
  std::vector<Literal> out;
  const fs::path root = fs::path(VARQESH_SOURCE_DIR) / folder;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const size_t comment = line.find("//");
      if (comment != std::string::npos && line.find('"') > comment) line.erase(comment);
      auto collect = [&](const std::regex& pattern, int list_group) {
        for (std::sregex_iterator m(line.begin(), line.end(), pattern), end; m != end; ++m) {
          const std::string list = (*m)[list_group];
          for (std::sregex_iterator q(list.begin(), list.end(), quoted); q != end; ++q)
            out.push_back({fs::relative(entry.path(), root).string(), (*m)[1], (*q)[1], number});
        }
      };
      collect(compared, 3);
      if (!defaulted_columns.empty()) collect(defaulted, 2);
    }
  }
  return out;
}

bool is_named(const std::vector<std::string_view>& vocabulary, const std::string& text) {
  return std::find(vocabulary.begin(), vocabulary.end(), text) != vocabulary.end();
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

TEST(StoredVocabulary, TheStoredTextsStayAsBooksHoldThem) {
  const std::vector<std::string_view> expected_statuses{"paid", "received", "pending", "cancelled"};
  const std::vector<std::string_view> expected_methods{"cash", "card", "cheque", "other", "credit", "transfer"};
  const std::vector<std::string_view> expected_directions{"in", "out"};
  EXPECT_EQ(std::vector<std::string_view>(kCashflowStatuses.begin(), kCashflowStatuses.end()), expected_statuses);
  EXPECT_EQ(std::vector<std::string_view>(kPaymentMethods.begin(), kPaymentMethods.end()), expected_methods);
  EXPECT_EQ(std::vector<std::string_view>(kLedgerDirections.begin(), kLedgerDirections.end()), expected_directions);
}

}  // namespace
}  // namespace varqesh
