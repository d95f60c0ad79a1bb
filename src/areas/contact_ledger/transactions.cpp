// A contact's statement: one line per row of each of its sources, sorted newest date first.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "areas/accounts/payment_methods.h"
#include "areas/contact_ledger/contact_ledger.h"
#include "areas/contact_ledger/contact_ledger_rows.h"
#include "areas/contact_ledger/statement_fold.h"
#include "areas/payments/cheque_statuses.h"
#include "areas/payments/payment_rows.h"
#include "db/document_vocabulary.h"
#include "util/huge_pages.h"
#include "util/text.h"

namespace varqesh {

namespace {

using contact_ledger_detail::add_to_fold;

constexpr const char* kDebit = "debit";
constexpr const char* kCredit = "credit";
constexpr const char* kNeutral = "neutral";

// An invoice as a title names it: its number as stored, else its id.
std::string invoice_label(const std::optional<std::string>& number, int64_t document_id) {
  return number ? *number : std::to_string(document_id);
}

// A purchase or a returned sale: the business owes the contact for it.
bool is_purchase_side(const std::string& document_type) {
  const std::string canonical = canonical_document_type(document_type);
  return canonical == kDocumentPurchase || canonical == kDocumentReturnSale;
}

const char* invoice_title_label(const std::string& canonical) {
  if (canonical == kDocumentPurchase) return "فاکتور خرید";
  if (canonical == kDocumentReturnSale) return "برگشت از فروش";
  if (canonical == kDocumentReturnPurchase) return "برگشت از خرید";
  return "فاکتور فروش";
}

// The stored status followed by the open remainder: "active (مانده: 250000)".
std::string status_with_remainder(const std::string& status, int64_t remainder) {
  return status + " (مانده: " + std::to_string(remainder) + ")";
}

ContactTransaction line(std::string prefix, int64_t id, const char* source, std::string date, Money amount) {
  ContactTransaction t;
  t.row_key = std::move(prefix) + std::to_string(id);
  t.source = source;
  t.transaction_date = std::move(date);
  t.amount = amount;
  return t;
}

const char* invoice_flow(const ContactInvoiceRow& d) { return is_purchase_side(d.document_type) ? kCredit : kDebit; }

void append_invoices(std::vector<ContactInvoiceRow> invoices, std::vector<ContactTransaction>& out) {
  for (ContactInvoiceRow& d : invoices) {
    ContactTransaction t = line("doc-", d.id, "document", std::move(d.date), d.payable_amount);
    t.title = std::string(invoice_title_label(canonical_document_type(d.document_type))) + " " +
              invoice_label(d.invoice_number, d.id);
    t.flow = invoice_flow(d);
    t.document_id = d.id;
    t.invoice_number = std::move(d.invoice_number);
    t.status = std::move(d.payment_status);
    t.paid_amount = d.paid_amount;
    t.remaining_amount = d.remaining_amount;
    t.document_type = std::move(d.document_type);
    out.push_back(std::move(t));
  }
}

// A payment on a purchase or a returned sale is money paid to the contact.
const char* invoice_payment_flow(const ContactInvoicePaymentRow& p) {
  return is_purchase_side(p.document_type) ? kDebit : kCredit;
}

// `listed_manual_payments`: the manual payments that are lines of this statement; a payment one of
// them made is shown in its allocations instead.
void append_invoice_payments(std::vector<ContactInvoicePaymentRow> payments,
                             const std::set<int64_t>& listed_manual_payments, std::vector<ContactTransaction>& out) {
  for (ContactInvoicePaymentRow& p : payments) {
    if (p.manual_payment_id && listed_manual_payments.count(*p.manual_payment_id)) continue;
    ContactTransaction t = line("pay-", p.id, "document_payment", std::move(p.payment_date), p.payment_amount);
    const bool purchase_side = is_purchase_side(p.document_type);
    if (p.description)
      t.title = std::move(*p.description);
    else
      t.title = std::string(purchase_side ? "پرداخت فاکتور خرید " : "دریافت فاکتور فروش ") +
                invoice_label(p.invoice_number, p.document_id);
    t.flow = invoice_payment_flow(p);
    t.document_id = p.document_id;
    t.invoice_number = std::move(p.invoice_number);
    t.status = std::move(p.status);
    t.payment_method = std::move(p.payment_method);
    t.document_type = std::move(p.document_type);
    out.push_back(std::move(t));
  }
}

// Every manual payment is a line, a payment to the contact too when all of it went to receipts,
// debts or invoices (what it put on invoices is then in its allocations), except such a payment
// once cancelled with nothing open. "Cancelled" is read as the fold reads it, so no line the fold
// skips keeps an invoice payment out of the statement.
bool is_cancelled(const ContactManualPaymentRow& m) {
  return m.status.find(kManualPaymentCancelled) != std::string::npos;
}

bool is_listed(const ContactManualPaymentRow& m) {
  return !(m.payment_type == kPayToCustomer && m.remaining_amount == 0 && is_cancelled(m));
}

// The automatic credits a payment to the contact left, as its own line carries them: the payment
// counts with their whole amount (money that went out with it), and what is still open of them.
struct CreditsLeft {
  Money amount;
  Money open;
};

// The credits inside the payment that left them: a credit of a payment that is a line of this
// statement and not cancelled. A credit without such a payment stands for itself.
std::map<int64_t, CreditsLeft> credits_inside_payments(const std::vector<ContactManualPaymentRow>& payments) {
  std::set<int64_t> payers;
  for (const ContactManualPaymentRow& m : payments)
    if (m.payment_type == kPayToCustomer && m.is_auto_credit == 0 && !is_cancelled(m)) payers.insert(m.id);
  std::map<int64_t, CreditsLeft> inside;
  for (const ContactManualPaymentRow& m : payments) {
    if (m.is_auto_credit == 0 || !m.batch_source_id || !payers.count(*m.batch_source_id) || is_cancelled(m)) continue;
    CreditsLeft& c = inside[*m.batch_source_id];
    c.amount += m.amount;
    if (m.remaining_amount > 0) c.open += m.remaining_amount;
  }
  return inside;
}

bool is_inside_its_payment(const ContactManualPaymentRow& m, const std::map<int64_t, CreditsLeft>& inside) {
  return m.is_auto_credit != 0 && m.batch_source_id && inside.count(*m.batch_source_id) && !is_cancelled(m);
}

// A manual payment's line counts with its invoice allocations, what is open of it and
// `paid_amount`: what the book recorded of it beyond those, so that the line moves the balance by
// everything it did. A payment to the contact: what its money took back of receipts and paid of
// debts, and the whole of the credits it left. A receipt, or a credit standing for itself: what
// payments to the contact took of it. The credit a payment left is inside the payment's line: its
// own line counts nowhere ("neutral"). The figures of the line: its flow, what the book recorded of
// it beyond its allocations and its open remainder (its paid_amount when above 0), and what is open
// of it and of the credits inside it (its credit_portion when above 0).
struct ManualLineFigures {
  const char* label = nullptr;
  const char* flow = nullptr;
  Money recorded;
  Money open;
};

ManualLineFigures manual_line_figures(const ContactManualPaymentRow& m, const std::map<int64_t, CreditsLeft>& inside) {
  ManualLineFigures f;
  f.open = m.remaining_amount > 0 ? m.remaining_amount : 0;
  if (m.is_auto_credit != 0) {
    f.label = kAutoCreditText;
    if (is_inside_its_payment(m, inside)) {
      f.flow = kNeutral;
    } else {
      f.flow = kDebit;
      f.recorded = m.taken.checked();
    }
  } else if (m.payment_type == kPayToCustomer) {
    f.label = kPayToCustomerText;
    f.flow = kDebit;
    f.recorded = m.settled.checked();
    if (const auto left = inside.find(m.id); left != inside.end()) {
      f.recorded += left->second.amount;
      f.open += left->second.open;
    }
  } else {
    f.label = "دریافت از مشتری";
    f.flow = kCredit;
    f.recorded = m.taken.checked();
  }
  return f;
}

void append_manual_payments(std::vector<ContactManualPaymentRow> payments,
                            std::map<int64_t, std::vector<InvoiceAllocation>> allocations,
                            std::vector<ContactTransaction>& out) {
  const std::map<int64_t, CreditsLeft> inside = credits_inside_payments(payments);
  for (ContactManualPaymentRow& m : payments) {
    if (!is_listed(m)) continue;
    ContactTransaction t = line("manual-", m.id, "manual", std::move(m.payment_date), m.amount);
    const ManualLineFigures f = manual_line_figures(m, inside);
    t.flow = f.flow;
    // A credit's line says what it is; the payment's description is on the payment's line.
    t.title = m.description && m.is_auto_credit == 0 ? std::move(*m.description) : std::string(f.label);
    t.status = status_with_remainder(m.status, m.remaining_amount);
    t.manual_payment_id = m.batch_source_id ? *m.batch_source_id : m.id;
    t.payment_method = std::move(m.payment_method);
    if (f.recorded > 0) t.paid_amount = f.recorded;
    t.remaining_amount = m.remaining_amount;
    t.manual_payment_type = std::move(m.payment_type);
    if (const auto made = allocations.find(m.id); made != allocations.end()) t.allocations = std::move(made->second);
    if (f.open > 0) t.credit_portion = f.open;
    out.push_back(std::move(t));
  }
}

void append_installments(std::vector<ContactInstallmentRow> installments, std::vector<ContactTransaction>& out) {
  for (ContactInstallmentRow& i : installments) {
    ContactTransaction t = line("inst-", i.id, "installment", std::move(i.due_date), i.amount);
    t.title =
        "قسط " + std::to_string(i.installment_number) + " — فاکتور " + invoice_label(i.invoice_number, i.document_id);
    // An instalment is a date of its invoice's schedule: the invoice and the payments made on it
    // move the balance, so the instalment is shown and counts nowhere.
    t.flow = kNeutral;
    t.status = status_with_remainder(i.status, i.remaining_amount);
    t.document_id = i.document_id;
    t.invoice_number = std::move(i.invoice_number);
    t.remaining_amount = i.remaining_amount;
    out.push_back(std::move(t));
  }
}

// A debt's line counts with what is open of it and what payments to the contact paid of it (with
// their money or with a credit), so that the payments' lines and the debts they paid add up; a debt
// paid otherwise, outside this book's payments, counts with its open part alone.
Money debt_line_amount(const ContactManualDebtRow& d) {
  const Money open = d.status == kDebtActive && d.remaining_amount > 0 ? d.remaining_amount : 0;
  return open + d.paid_by_payments.checked();
}

const char* debt_flow(const ContactManualDebtRow& d) { return d.debt_type == kDebtPayable ? kCredit : kDebit; }

// What was paid of the debt by any means.
Money debt_paid(const ContactManualDebtRow& d) { return Money(d.amount) - d.remaining_amount; }

void append_debts(std::vector<ContactManualDebtRow> debts, std::vector<ContactTransaction>& out) {
  for (ContactManualDebtRow& d : debts) {
    std::string date = d.due_date && !trim_unicode_whitespace(*d.due_date).empty() ? *d.due_date : d.issue_date;
    ContactTransaction t = line("mdebt-", d.id, "manual_debt", std::move(date), debt_line_amount(d));
    const bool payable = d.debt_type == kDebtPayable;
    const std::string description = d.description ? trim_unicode_whitespace(*d.description) : std::string();
    if (!description.empty())
      t.title = description;
    else
      t.title = payable ? "سند بدهی (قرض گرفته‌شده)" : "سند طلب (قرض داده‌شده)";
    t.flow = debt_flow(d);
    t.status = status_with_remainder(d.status, d.remaining_amount);
    t.manual_debt_id = d.id;
    t.paid_amount = debt_paid(d);
    t.remaining_amount = d.remaining_amount;
    out.push_back(std::move(t));
  }
}

// A cheque counts nowhere, but one paid to the contact outside any invoice is money paid to it
// once it is out.
const char* cheque_flow(ChequeRegister which, const ContactChequeRow& c) {
  if (which == ChequeRegister::Received || c.document_id) return kNeutral;
  const std::string status = trim_unicode_whitespace(c.status);
  return status == kChequeIssued || status == kChequeCashed || status == kChequeDelivered ? kDebit : kNeutral;
}

void append_cheques(std::vector<ContactChequeRow> cheques, ChequeRegister which, std::vector<ContactTransaction>& out) {
  const bool received = which == ChequeRegister::Received;
  for (ContactChequeRow& c : cheques) {
    ContactTransaction t = line(received ? "cheque-recv-" : "cheque-issued-", c.id,
                                received ? "cheque_received" : "cheque_issued", c.due_date, c.amount);
    if (c.description)
      t.title = std::move(*c.description);
    else
      t.title = std::string(received ? "چک دریافتی شماره " : "چک پرداختی شماره ") + c.cheque_number;
    t.flow = cheque_flow(which, c);
    t.document_id = c.document_id;
    t.invoice_number = std::move(c.document_number);
    t.status = std::move(c.status);
    t.payment_method = kMethodCheque;
    t.cheque_id = c.id;
    t.cheque_kind = received ? kChequeKindReceived : kChequeKindIssued;
    t.cheque_number = std::move(c.cheque_number);
    t.cheque_due_date = std::move(c.due_date);
    t.cheque_bank_name = std::move(c.bank_name);
    out.push_back(std::move(t));
  }
}

}  // namespace

std::string canonical_document_type(std::string_view document_type) {
  std::string trimmed = trim_unicode_whitespace(document_type);
  if (trimmed == kDocumentPurchase || trimmed == kDocumentReturnSale || trimmed == kDocumentReturnPurchase)
    return trimmed;
  return kDocumentSale;
}

ContactStatementLines collect_contact_statement_lines(Connection& conn, int64_t contact_id) {
  // Every source is read first, in the sources' order, so that the lines are made into a list of
  // their final size.
  std::vector<ContactInvoiceRow> invoices = collect_contact_invoice_rows(conn, contact_id);
  std::vector<ContactInvoicePaymentRow> invoice_payments = collect_contact_invoice_payment_rows(conn, contact_id);
  std::vector<ContactManualPaymentRow> manual_payments = collect_contact_manual_payment_rows(conn, contact_id);
  std::map<int64_t, std::vector<InvoiceAllocation>> allocations;
  if (!manual_payments.empty()) allocations = collect_contact_manual_payment_allocations(conn, contact_id);
  std::vector<ContactInstallmentRow> installments = collect_contact_installment_rows(conn, contact_id);
  std::vector<ContactManualDebtRow> debts = collect_contact_debt_rows(conn, contact_id);
  std::vector<ContactChequeRow> received = collect_contact_cheque_rows(conn, ChequeRegister::Received, contact_id);
  std::vector<ContactChequeRow> issued = collect_contact_cheque_rows(conn, ChequeRegister::Issued, contact_id);

  ContactStatementLines statement;
  std::vector<ContactTransaction>& out = statement.lines;
  out.reserve(invoices.size() + invoice_payments.size() + manual_payments.size() + installments.size() + debts.size() +
              received.size() + issued.size());
  advise_huge_pages(out.data(), out.capacity() * sizeof(ContactTransaction));
  append_invoices(std::move(invoices), out);
  // The invoice payments are placed once it is known which manual payments are lines of their own.
  std::set<int64_t> listed;
  for (const ContactManualPaymentRow& m : manual_payments)
    if (is_listed(m)) listed.insert(m.id);
  append_invoice_payments(std::move(invoice_payments), listed, out);
  append_manual_payments(std::move(manual_payments), std::move(allocations), out);
  append_installments(std::move(installments), out);
  append_debts(std::move(debts), out);
  append_cheques(std::move(received), ChequeRegister::Received, out);
  append_cheques(std::move(issued), ChequeRegister::Issued, out);

  // The places, sorted: the lines themselves stay where they were made.
  std::vector<uint32_t>& from = statement.order;
  from.resize(out.size());
  for (uint32_t i = 0; i < from.size(); ++i) from[i] = i;
  std::stable_sort(from.begin(), from.end(),
                   [&out](uint32_t a, uint32_t b) { return out[a].transaction_date > out[b].transaction_date; });
  return statement;
}

std::vector<ContactTransaction> build_contact_transactions(Connection& conn, int64_t contact_id) {
  ContactStatementLines statement = collect_contact_statement_lines(conn, contact_id);
  std::vector<ContactTransaction>& out = statement.lines;
  std::vector<uint32_t>& from = statement.order;
  // Each line moved along its cycle of places (`from[i]`: the line that goes to place i), in the
  // list itself.
  for (uint32_t start = 0; start < from.size(); ++start) {
    if (from[start] == start) continue;
    ContactTransaction first = std::move(out[start]);
    uint32_t place = start;
    while (from[place] != start) {
      const uint32_t next = from[place];
      out[place] = std::move(out[next]);
      from[place] = place;
      place = next;
    }
    out[place] = std::move(first);
    from[place] = place;
  }
  return std::move(out);
}

void fold_every_contact_statement(Connection& conn, std::unordered_map<int64_t, ContactTransactionTotals>& totals,
                                  const std::vector<int64_t>* contacts, std::unordered_set<int64_t>* shown) {
  // A source's rows of one contact mostly come one after another (the manual payments always do):
  // the last contact's entry and whether it was shown are kept, so that such a row looks up nothing.
  // The entries stay where they are: nothing is added to `totals`.
  int64_t last_wanted = 0;
  ContactTransactionTotals* last_entry = nullptr;
  bool last_known = false;
  const auto wanted = [&](int64_t contact_id) -> ContactTransactionTotals* {
    if (last_known && contact_id == last_wanted) return last_entry;
    const auto it = totals.find(contact_id);
    last_wanted = contact_id;
    last_entry = it == totals.end() ? nullptr : &it->second;
    last_known = true;
    return last_entry;
  };
  int64_t last_shown = 0;
  bool shown_any = false;
  if (shown) shown->reserve(shown->size() + totals.size());
  const auto show = [&](int64_t contact_id) {
    if (!shown || (shown_any && contact_id == last_shown)) return;
    shown->insert(contact_id);
    last_shown = contact_id;
    shown_any = true;
  };
  each_contact_invoice_row(conn, contacts, [&](int64_t contact_id, const ContactInvoiceRow& d) {
    if (ContactTransactionTotals* t = wanted(contact_id)) {
      show(contact_id);
      add_to_fold(*t, invoice_flow(d), d.payable_amount);
    }
  });

  // The manual payments a contact at a time, as its statement takes them: which are lines, the
  // credits inside the payments that left them, and what each line moves unless cancelled. The
  // statement gives a contact's rows together; they are held until the next contact's come.
  std::map<int64_t, std::vector<InvoiceAllocation>> allocations;
  bool allocations_read = false;
  std::vector<std::pair<int64_t, int64_t>> listed;  // a manual payment that is a line, and its contact
  std::vector<ContactManualPaymentRow> payments;
  int64_t payments_of = 0;
  const auto fold_payments = [&] {
    ContactTransactionTotals* t = wanted(payments_of);
    if (!t) return;
    const std::map<int64_t, CreditsLeft> inside = credits_inside_payments(payments);
    for (const ContactManualPaymentRow& m : payments) {
      if (!is_listed(m)) continue;
      listed.emplace_back(m.id, payments_of);
      const ManualLineFigures f = manual_line_figures(m, inside);
      if (is_cancelled(m)) continue;
      show(payments_of);
      const auto made = allocations.find(m.id);
      add_to_fold(*t, f.flow,
                  manual_line_fold_value(f.recorded > 0 ? f.recorded : 0,
                                         made == allocations.end() ? nullptr : &made->second, m.remaining_amount));
    }
  };
  each_contact_manual_payment_row(conn, contacts, [&](int64_t contact_id, ContactManualPaymentRow& m) {
    if (!allocations_read) {
      allocations = contacts ? collect_manual_payment_allocations_of_contacts(conn, *contacts)
                             : collect_every_manual_payment_allocations(conn);
      allocations_read = true;
    }
    if (!payments.empty() && contact_id != payments_of) {
      fold_payments();
      payments.clear();
    }
    payments_of = contact_id;
    payments.push_back(std::move(m));
  });
  if (!payments.empty()) fold_payments();
  std::sort(listed.begin(), listed.end());

  each_contact_invoice_payment_row(conn, contacts, [&](int64_t contact_id, const ContactInvoicePaymentRow& p) {
    ContactTransactionTotals* t = wanted(contact_id);
    if (!t) return;
    if (p.manual_payment_id) {
      // Inside the line of the manual payment that made it, when that is a line of this contact.
      const auto made_by = std::lower_bound(listed.begin(), listed.end(), std::pair{*p.manual_payment_id, INT64_MIN});
      if (made_by != listed.end() && made_by->first == *p.manual_payment_id && made_by->second == contact_id) return;
    }
    show(contact_id);
    add_to_fold(*t, invoice_payment_flow(p), p.payment_amount);
  });

  each_contact_debt_row(conn, contacts, [&](int64_t contact_id, const ContactManualDebtRow& d) {
    ContactTransactionTotals* t = wanted(contact_id);
    if (!t) return;
    debt_paid(d);  // refused beyond the money range, as the debt's line refuses it
    if (d.status == kDebtActive && d.remaining_amount > 0) show(contact_id);
    add_to_fold(*t, debt_flow(d), debt_line_amount(d));
  });

  // Instalments and received cheques are neutral lines: they count nowhere.
  each_contact_issued_cheque_row(conn, contacts, [&](int64_t contact_id, const ContactChequeRow& c) {
    if (ContactTransactionTotals* t = wanted(contact_id)) {
      show(contact_id);
      add_to_fold(*t, cheque_flow(ChequeRegister::Issued, c), c.amount);
    }
  });
}

}  // namespace varqesh
