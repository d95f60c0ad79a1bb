// The contact records: their JSON forms and the contact's field table, the writers and the strict
// reader of the stored lists, and the lenient readers of the contacts table's stored lists and
// gathered tag names.
#include "areas/contacts/contact_records.h"

#include <array>

#include "util/error.h"
#include "util/text.h"

namespace varqesh {

namespace {

// Turns contacts and their figures into JSON, and reads the lists stored in a contact's row back
// into values. Each record type keeps a field table, built on first use, and its to_json writes
// from that table; a page row instead extends the contact's JSON. Bank accounts go through an
// event-driven reader that stops at the first fault, and parse_bank_accounts_json turns that fault
// into an AppError. The contact's field table uses the parse_contact_ functions instead, which
// answer an unreadable list with an empty one, so a bad list does not stop the contact from being
// read.
constexpr std::array<const char*, 5> kBankAccountFields = {"bank_name", "holder_name", "card_number", "sheba_number",
                                                           "account_number"};

// The cases follow the order of kBankAccountFields, which both the key lookup and the positional
// form index by. The default case takes index 4 and anything above it, so callers check the range
// first. The result refers into the given account, so assigning to it fills that account.
std::optional<std::string>& bank_account_field(BankAccount& a, size_t index) {
  switch (index) {
    case 0:
      return a.bank_name;
    case 1:
      return a.holder_name;
    case 2:
      return a.card_number;
    case 3:
      return a.sheba_number;
    default:
      return a.account_number;
  }
}

// Reads a list of bank accounts from parser events, so that a key repeated inside one object is
// seen (a parsed JSON value would keep only one of them) and unknown members are passed over
// without building them.
class BankAccountListReader : public nlohmann::json_sax<Json> {
 public:
  std::vector<BankAccount> accounts;
  std::string error;

  bool null() override { return scalar("null", nullptr, true); }
  bool boolean(bool v) override {
    return scalar(std::string("boolean `") + (v ? "true" : "false") + "`", nullptr, false);
  }
  bool number_integer(number_integer_t v) override {
    return scalar("integer `" + std::to_string(v) + "`", nullptr, false);
  }
  bool number_unsigned(number_unsigned_t v) override {
    return scalar("integer `" + std::to_string(v) + "`", nullptr, false);
  }
  bool number_float(number_float_t, const string_t& s) override {
    return scalar("floating point `" + s + "`", nullptr, false);
  }
  bool string(string_t& s) override { return scalar("string \"" + s + "\"", &s, false); }
  bool binary(binary_t&) override { return fail("invalid type: byte array"); }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }

  // A key is marked as seen before its value arrives, so {"bank_name":null,"bank_name":"A"} fails
  // although the first value was null. Keys inside a skipped value are not checked, and an unknown
  // key may repeat.
  bool key(string_t& k) override {
    if (skipping_) return true;
    field_ = -1;
    for (size_t i = 0; i < kBankAccountFields.size(); ++i) {
      if (k == kBankAccountFields[i]) {
        if (seen_[i]) return fail(std::string("duplicate field `") + kBankAccountFields[i] + "`");
        seen_[i] = true;
        field_ = static_cast<int>(i);
        return true;
      }
    }
    // A member that names no field: its value, however deep, is skipped.
    skipping_ = true;
    // Depth 0 means the skipped value has not started yet: a scalar ends the skip at once, while
    // an object or array raises the depth and ends it on returning to 0. For {"x":{"a":[1]}} the
    // depth goes 1, 2, 1, 0, and the next closing brace then ends the account itself.
    skip_depth_ = 0;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    if (error.empty()) error = e.what();
    return false;
  }

 private:
  enum class Where { Top, List, Object, Positional, Done };

  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

  // Takes every plain value, whatever its type. `what` serves only the error text, and `text` is
  // null for anything but a string.
  bool scalar(const std::string& what, const std::string* text, bool is_null) {
    if (skipping_) {
      if (skip_depth_ == 0) skipping_ = false;
      return true;
    }
    switch (where_) {
      case Where::Top:
        return fail("invalid type: " + what + ", expected a sequence");
      case Where::List:
        return fail("invalid type: " + what + ", expected struct BankAccount");
      case Where::Object:
        // The parser sends a key before each value in an object, and key() either sets field_ or
        // starts a skip, so field_ is not -1 here.
        if (!set_field(static_cast<size_t>(field_), what, text, is_null)) return false;
        field_ = -1;
        return true;
      case Where::Positional:
        // Checked before the value's type, so a sixth element fails on length even when it is
        // null.
        if (next_ >= kBankAccountFields.size()) return fail("invalid length 6, expected fewer elements in array");
        return set_field(next_++, what, text, is_null);
      case Where::Done:
        return fail("trailing characters");
    }
    return false;
  }

  bool set_field(size_t index, const std::string& what, const std::string* text, bool is_null) {
    // Null leaves the field absent, as open() reset it. This must come before the text check,
    // since null carries no text either.
    if (is_null) return true;
    if (!text) return fail("invalid type: " + what + ", expected a string");
    bank_account_field(current_, index) = *text;
    return true;
  }

  bool open(bool object) {
    if (skipping_) {
      ++skip_depth_;
      return true;
    }
    const char* what = object ? "map" : "sequence";
    switch (where_) {
      case Where::Top:
        if (object) return fail("invalid type: map, expected a sequence");
        where_ = Where::List;
        return true;
      case Where::List:
        // close() moved the previous account out of current_, so it is made anew. Clearing seen_
        // as well keeps a key used in one account from counting as a duplicate in the next.
        current_ = BankAccount{};
        seen_ = {};
        next_ = 0;
        field_ = -1;
        where_ = object ? Where::Object : Where::Positional;
        return true;
      case Where::Object:
      case Where::Positional:
        // The length check goes first, as in scalar(), so a nested list in sixth place reports the
        // length rather than the type.
        if (where_ == Where::Positional && next_ >= kBankAccountFields.size()) {
          return fail("invalid length 6, expected fewer elements in array");
        }
        return fail(std::string("invalid type: ") + what + ", expected a string");
      case Where::Done:
        return fail("trailing characters");
    }
    return false;
  }

  bool close() {
    if (skipping_) {
      if (--skip_depth_ == 0) skipping_ = false;
      return true;
    }
    switch (where_) {
      case Where::Object:
      case Where::Positional:
        // An element may close early: ["A"] gives an account with only bank_name, and {} or []
        // gives one with every field absent.
        accounts.push_back(std::move(current_));
        where_ = Where::List;
        return true;
      case Where::List:
        where_ = Where::Done;
        return true;
      default:
        return fail("unexpected end");
    }
  }

  // Moves from Top to List, then to Object or Positional and back to List for each account, and to
  // Done when the list closes.
  Where where_ = Where::Top;
  BankAccount current_;
  // One flag per entry of kBankAccountFields; the two sizes must stay equal, because key() uses
  // the same index for both.
  std::array<bool, 5> seen_{};
  int field_ = -1;
  size_t next_ = 0;
  bool skipping_ = false;
  int skip_depth_ = 0;
};

// A stored list's text. Writing fails only on text that is not UTF-8, which the argument reader
// never lets through; the column then holds the empty list rather than failing the command.
std::string compact_list_text(const Json& list) {
  try {
    return list.dump();
  } catch (const Json::exception&) {
    return "[]";
  }
}

}  // namespace

const RecordTable<BankAccount>& BankAccount::table() {
  using B = BankAccount;
  static const RecordTable<B> table({
      computed<&B::bank_name>("bank_name"),
      computed<&B::holder_name>("holder_name"),
      computed<&B::card_number>("card_number"),
      computed<&B::sheba_number>("sheba_number"),
      computed<&B::account_number>("account_number"),
  });
  return table;
}

Json BankAccount::to_json() const { return table().to_json(*this); }

const RecordTable<Contact>& contact_fields() {
  using C = Contact;
  // The fields inherited from ContactFields name C explicitly, because a pointer such as &C::name
  // has the base class's member type. Tags appear in JSON as "tags" but are read from the query's
  // tag_names column.
  static const RecordTable<C> table({
      field<&C::id>("id"),
      field<&C::name, C>("name"),
      field<&C::economic_number, C>("economic_number"),
      field<&C::national_id, C>("national_id"),
      field<&C::province, C>("province"),
      field<&C::city, C>("city"),
      field<&C::address_detail, C>("address_detail"),
      field<&C::postal_code, C>("postal_code"),
      field<&C::registration_number, C>("registration_number"),
      field<&C::phone_fax, C>("phone_fax"),
      parsed_field<&C::phones, parse_contact_phones, C>("phones"),
      parsed_field<&C::bank_accounts, parse_contact_bank_accounts, C>("bank_accounts"),
      parsed_field<&C::tags, parse_contact_tag_names, C>("tags", "tag_names"),
      field<&C::created_at>("created_at"),
      field<&C::created_by>("created_by"),
  });
  return table;
}

Json Contact::to_json() const { return contact_fields().to_json(*this); }
const RecordTable<Contact>& Contact::table() { return contact_fields(); }

const RecordTable<ContactSummary>& ContactSummary::table() {
  using S = ContactSummary;
  static const RecordTable<S> table({
      computed<&S::document_count>("document_count"),
      computed<&S::purchase_total>("purchase_total"),
      computed<&S::debt_total>("debt_total"),
      computed<&S::manual_receipt_total>("manual_receipt_total"),
      computed<&S::manual_payment_total>("manual_payment_total"),
      computed<&S::installment_debt_total>("installment_debt_total"),
      computed<&S::net_balance>("net_balance"),
      computed<&S::has_cheque>("has_cheque"),
  });
  return table;
}

Json ContactSummary::to_json() const { return table().to_json(*this); }

Json ContactPageRow::to_json() const {
  Json row = contact.to_json();
  // The key is written even without figures, so a row has the same keys either way.
  row["summary"] = summary ? *summary : Json(nullptr);
  return row;
}

// Takes the contact's members from the same table that to_json writes from, so a field added there
// appears in both. Only "summary" must be kept in step by hand.
std::string ContactPageRow::ts_declare(TsTypes& types) {
  return types.record("ContactPageRow", [](TsTypes& t) {
    std::vector<TsMember> members = Contact::table().ts_members(t);
    members.push_back({"summary", ts_type<std::optional<ContactSummary>>(t), false});
    return members;
  });
}

const RecordTable<ContactPageTotals>& ContactPageTotals::table() {
  using T = ContactPageTotals;
  static const RecordTable<T> table(
      {computed<&T::debt>("debt"), computed<&T::credit>("credit"), computed<&T::payment>("payment")});
  return table;
}

Json ContactPageTotals::to_json() const { return table().to_json(*this); }

const RecordTable<ContactPage>& ContactPage::table() {
  using P = ContactPage;
  static const RecordTable<P> table(
      {computed<&P::rows>("rows"), computed<&P::total>("total"), computed<&P::totals>("totals")});
  return table;
}

Json ContactPage::to_json() const { return table().to_json(*this); }

std::string write_bank_accounts_json(const std::vector<BankAccount>& accounts) {
  return compact_list_text(json_array(accounts));
}

std::string write_contact_phones_json(const std::vector<std::string>& phones) {
  return compact_list_text(Json(phones));
}

std::vector<BankAccount> parse_bank_accounts_json(std::string_view text) {
  BankAccountListReader reader;
  // sax_parse is strict by default, so it also fails on text left after the list. The accounts
  // read before a fault are dropped with the reader when the error is thrown.
  const bool ok = Json::sax_parse(std::string(text), &reader);
  if (!ok) throw AppError(reader.error.empty() ? "invalid bank account list" : reader.error);
  return std::move(reader.accounts);
}

std::vector<std::string> parse_contact_phones(const std::optional<std::string>& text) {
  if (!text) return {};
  // With exceptions off, malformed text gives a discarded value, which is no array and so fails
  // the next check.
  const Json value = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_array()) return {};
  std::vector<std::string> phones;
  phones.reserve(value.size());
  for (const Json& item : value) {
    // One element of another type empties the whole list: ["1", 5] gives no phones, not one.
    if (!item.is_string()) return {};
    phones.push_back(item.get<std::string>());
  }
  return phones;
}

std::vector<BankAccount> parse_contact_bank_accounts(const std::optional<std::string>& text) {
  if (!text) return {};
  try {
    return parse_bank_accounts_json(*text);
  } catch (const AppError&) {
    return {};
  }
}

// For example, [" A ", null, "  ", "B"] gives "A" and "B". Repeated names are kept.
std::vector<std::string> parse_contact_tag_names(const std::optional<std::string>& text) {
  std::vector<std::string> names;
  if (!text) return names;
  const Json value = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_array()) return names;
  for (const Json& item : value) {
    if (item.is_null()) continue;
    // Unlike a null, another type makes the whole text unreadable, so names already gathered are
    // dropped too.
    if (!item.is_string()) return {};
    std::string name = trim_unicode_whitespace(item.get_ref<const std::string&>());
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace varqesh
