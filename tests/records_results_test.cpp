// Result records written as JSON: every key present, declared order on the desktop channel, sorted
// keys at every depth on the LAN channel.
#include <gtest/gtest.h>

#include "areas/attachments/attachment_records.h"
#include "areas/contact_ledger/contact_ledger_records.h"
#include "areas/payments/payment_records.h"
#include "dispatch/lan_params.h"

namespace varqesh {
namespace {

// Optional fields left unset here (mime_type, description, created_at) must still appear, written
// as null. Comparing the whole dumped text checks key order, nulls and escaping at once, which a
// comparison of parsed values would not.
TEST(ResultRecordJson, AttachmentInBothOrders) {
  Attachment a;
  a.id = 3;
  a.entity_type = "expense";
  // Negative and beyond 32 bits, so a narrowing anywhere on the way to the text would change the
  // digits.
  a.entity_id = -1712345678901;
  // The Persian letters and digit must come out as plain UTF-8, while the inner quotes are escaped
  // as \".
  a.file_name = "رسید \"۱\".pdf";
  a.stored_name = "ab12.pdf";
  a.size_bytes = 2048;
  a.full_path = "/data/attachments/ab12.pdf";
  EXPECT_EQ(a.to_json().dump(),
            R"({"id":3,"entity_type":"expense","entity_id":-1712345678901,"file_name":"رسید \"۱\".pdf",)"
            R"("stored_name":"ab12.pdf","mime_type":null,"size_bytes":2048,"description":null,"created_at":null,)"
            R"("full_path":"/data/attachments/ab12.pdf"})");
  // Sorting moves "id" from first place to between "full_path" and "mime_type".
  EXPECT_EQ(to_lan_json(a.to_json()).dump(),
            R"({"created_at":null,"description":null,"entity_id":-1712345678901,"entity_type":"expense",)"
            R"("file_name":"رسید \"۱\".pdf","full_path":"/data/attachments/ab12.pdf","id":3,"mime_type":null,)"
            R"("size_bytes":2048,"stored_name":"ab12.pdf"})");
}

TEST(ResultRecordJson, ContactSummariesKeyedByIdText) {
  // No contacts must give an empty object; a default-constructed Json would dump as null instead.
  EXPECT_EQ(contact_summaries_json({}).dump(), "{}");
  std::map<int64_t, ContactSummary> m;
  // operator[] creates the summary, so every field not set here shows its default of 0 or false.
  m[9].net_balance = -5;
  m[10].has_cheque = true;
  const Json desktop = contact_summaries_json(m);
  EXPECT_EQ(desktop["9"].dump(),
            R"({"document_count":0,"purchase_total":0,"debt_total":0,"manual_receipt_total":0,)"
            R"("manual_payment_total":0,"installment_debt_total":0,"net_balance":-5,"has_cheque":false})");
  const Json lan = to_lan_json(desktop);
  // The map holds 9 before 10 as numbers, but as text "10" sorts before "9" because '1' is less
  // than '9'.
  EXPECT_EQ(lan.begin().key(), "10");  // byte order of the key text
  EXPECT_EQ(lan["10"].dump(),
            R"({"debt_total":0,"document_count":0,"has_cheque":true,"installment_debt_total":0,)"
            R"("manual_payment_total":0,"manual_receipt_total":0,"net_balance":0,"purchase_total":0})");
}

TEST(ResultRecordJson, ContactLedgerSummaryInBothOrders) {
  ContactLedgerSummary s;
  s.contact.id = 4;
  s.contact.name = "Ali";
  s.contact.created_at = "2024-01-01 10:00:00";
  // Only the third member is set; the LAN check below expects it as card_number, with the other
  // four null.
  s.contact.bank_accounts.push_back(BankAccount{std::nullopt, std::nullopt, "6037", std::nullopt, std::nullopt});
  s.net_balance = -250;
  s.total_payable = 250;
  const Json desktop = s.to_json();
  std::vector<std::string> keys;
  for (auto it = desktop.begin(); it != desktop.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"contact", "total_sales", "total_purchases", "total_received", "total_paid",
                                            "invoice_debt", "installment_debt", "manual_balance", "total_receivable",
                                            "total_payable", "net_balance"}));
  EXPECT_EQ(desktop["contact"].begin().key(), "id");

  const Json lan = to_lan_json(desktop);
  // The vector is reused, so the desktop names must go before the LAN order is collected.
  keys.clear();
  for (auto it = lan.begin(); it != lan.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"contact", "installment_debt", "invoice_debt", "manual_balance",
                                            "net_balance", "total_paid", "total_payable", "total_purchases",
                                            "total_receivable", "total_received", "total_sales"}));
  // Sorting reaches the nested contact, which began with "id" on the desktop.
  EXPECT_EQ(lan["contact"].begin().key(), "address_detail");
  // Objects inside an array are sorted too.
  EXPECT_EQ(lan["contact"]["bank_accounts"][0].dump(),
            R"({"account_number":null,"bank_name":null,"card_number":"6037","holder_name":null,"sheba_number":null})");
  EXPECT_EQ(lan["net_balance"], -250);
  // Same members and values; only the order differs.
  EXPECT_EQ(nlohmann::json::parse(lan.dump()), nlohmann::json::parse(desktop.dump()));
}

TEST(ResultRecordJson, AllocationsNullWhenNoInvoice) {
  ContactTransaction line;
  // at() throws on a missing key, so this proves the key is present and null, not left out or an
  // empty array.
  EXPECT_TRUE(line.to_json().at("allocations").is_null());
  line.allocations = {{11, "INV-1", 300}, {12, std::nullopt, 200}};
  const Json two = line.to_json().at("allocations");
  EXPECT_EQ(two.dump(), R"([{"document_id":11,"invoice_number":"INV-1","amount":300},)"
                        R"({"document_id":12,"invoice_number":null,"amount":200}])");
  // An array can be passed directly: its elements keep their places, so index 1 is still document
  // 12, and only the keys within each are sorted.
  EXPECT_EQ(to_lan_json(two)[1].dump(), R"({"amount":200,"document_id":12,"invoice_number":null})");
}

}  // namespace
}  // namespace varqesh
