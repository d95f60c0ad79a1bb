// The contact list a page at a time: the contacts a query matches, in its order, with their money
// figures and the figures' totals over every match, from one read of the book, so that the page
// never holds the whole list to search, sort and add it up.
//
// The matching contacts' ids are read first, in the query's order; the figures that the totals and a
// sort by a figure need (the net balance and the payments) come for all of them, and the full rows
// and the summaries only for the page.
#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "areas/contacts/contacts.h"
#include "records/page_query.h"
#include "util/money.h"
#include "util/text.h"

namespace varqesh {

namespace {

std::mutex& reader_mutex() {
  static std::mutex m;
  return m;
}

ContactFiguresReaders& installed_reader() {
  static ContactFiguresReaders readers;
  return readers;
}

ContactFiguresReaders figures_reader() {
  std::lock_guard<std::mutex> lock(reader_mutex());
  return installed_reader();
}

enum class ContactOrder { StoredName, Name, Phone, Debt, Credit, Payment };

ContactOrder order_of(const std::optional<std::string>& sort) {
  if (!sort) return ContactOrder::StoredName;
  if (*sort == "name") return ContactOrder::Name;
  if (*sort == "phone") return ContactOrder::Phone;
  if (*sort == "debt") return ContactOrder::Debt;
  if (*sort == "credit") return ContactOrder::Credit;
  if (*sort == "payment") return ContactOrder::Payment;
  throw AppError(kContactSortText);
}

// The main phone as the contact list reads it (the older column stands in for an empty one).
constexpr const char* kMainPhone = "COALESCE(NULLIF(TRIM(c.phone_fax), ''), c.phone)";

// The ORDER BY of the matching ids. The figures' orders start from the name order and are sorted
// after the figures are read.
std::string order_sql(ContactOrder order, bool descending) {
  const std::string dir = descending ? " DESC" : "";
  switch (order) {
    case ContactOrder::StoredName:
      return " ORDER BY c.name" + dir + ", c.id" + dir;
    case ContactOrder::Phone:
      return std::string(" ORDER BY ") + kMainPhone + " COLLATE persian_numeric" + dir + ", c.name COLLATE persian" +
             dir + ", c.id" + dir;
    case ContactOrder::Name:
      return " ORDER BY c.name COLLATE persian" + dir + ", c.id" + dir;
    default:
      return " ORDER BY c.name COLLATE persian, c.id";
  }
}

// The query's filters over `contacts c`: the tags, then the search as a search key inside the name,
// the address line's parts with their labels, the tag names, the main phone, the national id and the
// economic number.
PageFilter contact_filter(const ContactQuery& q) {
  PageFilter f;
  f.where = " WHERE 1";
  if (q.tags) {
    f.where +=
        " AND c.id IN (SELECT ct.contact_id FROM contact_tags ct INNER JOIN tags t ON t.id = ct.tag_id "
        "WHERE t.name IN (SELECT value FROM json_each(" +
        f.bind(Json(*q.tags).dump()) + ")))";
  }
  const std::string needle = search_key(trim_unicode_whitespace(q.search.value_or("")));
  if (!needle.empty()) {
    const std::string n = f.bind(needle);
    auto has = [&](const std::string& expr) { return "search_key_has(" + expr + ", " + n + ")"; };
    auto labelled = [&](const char* label, const char* column) {
      return has(std::string("'") + label + "' || NULLIF(TRIM(" + column + "), '')");
    };
    f.where += " AND (" + has("c.name") + " OR " + labelled("استان: ", "c.province") + " OR " +
               labelled("شهرستان: ", "c.city") + " OR " + has("c.address_detail") + " OR " +
               labelled("کد پستی: ", "c.postal_code") +
               " OR EXISTS (SELECT 1 FROM contact_tags ct INNER JOIN tags t ON t.id = ct.tag_id "
               "WHERE ct.contact_id = c.id AND " +
               has("t.name") + ") OR " + has(kMainPhone) + " OR " + has("c.national_id") + " OR " +
               has("c.economic_number") + ")";
  }
  return f;
}

struct Figures {
  int64_t debt = 0;
  int64_t credit = 0;
  int64_t payment = 0;
};

Figures figures_of(const ContactFigureMap& figures, int64_t id) {
  const auto it = figures.find(id);
  if (it == figures.end()) return {};
  const int64_t net = it->second.net_balance;
  // The negation of the smallest balance does not fit; it reads as the largest credit.
  const int64_t credit = net == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -net;
  return {std::max<int64_t>(0, net), std::max<int64_t>(0, credit), it->second.manual_payment_total};
}

std::string id_list_json(const std::vector<int64_t>& ids) { return Json(ids).dump(); }

struct FigureTotals {
  MoneyTotal debt, credit, payment;
  void add(const Figures& f) {
    debt += f.debt;
    credit += f.credit;
    payment += f.payment;
  }
  ContactPageTotals saturated() const {
    return {debt.saturated().value(), credit.saturated().value(), payment.saturated().value()};
  }
};

// The figures of every contact as one read of the whole list found them, with the stamp of the book
// they were read from and the reader that read them. The next read of the list while the book stays
// as it was (the first page again, another page, a search, an order by a figure) takes them instead
// of folding every contact's statement again; any change of the book, by this program or another,
// and a book opened anew, make the stamp differ.
struct KeptFigures {
  BookStamp stamp;
  decltype(ContactFiguresReaders::figures) reader = nullptr;
  int64_t contacts = 0;  // how many contacts the book holds
  ContactFigureMap figures;
  FigureTotals totals;  // over every contact
};

std::mutex& kept_mutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const KeptFigures>& kept_slot() {
  static std::shared_ptr<const KeptFigures> kept;
  return kept;
}

std::shared_ptr<const KeptFigures> kept_figures(const BookStamp& stamp,
                                                decltype(ContactFiguresReaders::figures) reader) {
  std::lock_guard<std::mutex> lock(kept_mutex());
  const std::shared_ptr<const KeptFigures>& kept = kept_slot();
  if (kept && kept->stamp == stamp && kept->reader == reader) return kept;
  return nullptr;
}

void keep_figures(std::shared_ptr<const KeptFigures> figures) {
  std::lock_guard<std::mutex> lock(kept_mutex());
  kept_slot() = std::move(figures);
}

}  // namespace

ContactFiguresReaders install_contact_figures_reader(ContactFiguresReaders readers) {
  std::lock_guard<std::mutex> lock(reader_mutex());
  const ContactFiguresReaders previous = installed_reader();
  installed_reader() = readers;
  return previous;
}

Json get_contacts_page(AppHandle& app, const ContactQuery& query) {
  const int64_t offset = checked_page_offset(query.offset, query.limit);
  const ContactOrder order = order_of(query.sort);
  const bool descending = query.descending.value_or(false);
  const PageFilter filter = contact_filter(query);
  const std::string ids_sql = "SELECT c.id FROM contacts c" + filter.where + order_sql(order, descending);
  const ContactFiguresReaders readers = figures_reader();
  const bool every = !query.tags && search_key(trim_unicode_whitespace(query.search.value_or(""))).empty();

  const bool by_figure = order == ContactOrder::Debt || order == ContactOrder::Credit || order == ContactOrder::Payment;

  auto db = app.lock_db();
  Connection& conn = db.conn();
  Transaction tx(conn);
  const BookStamp stamp = conn.book_stamp();
  std::shared_ptr<const KeptFigures> kept = kept_figures(stamp, readers.figures);
  std::vector<int64_t> ids;
  std::vector<int64_t> page;
  int64_t total = 0;
  FigureTotals totals;
  const bool cut_in_statement = every && !by_figure;
  if (cut_in_statement) {
    // Every contact, in an order of its own columns: the totals are over them all but need not
    // their order, and the page's cut is the statement's.
    if (!kept) ids = conn.query_rows("SELECT c.id FROM contacts c", {}, first_integer);
    page = conn.query_rows(ids_sql + " LIMIT ?1 OFFSET ?2", {query.limit.value_or(-1), offset}, first_integer);
  } else {
    ids = conn.query_rows(ids_sql, filter.params, first_integer);
  }
  std::shared_ptr<const KeptFigures> fresh;
  if (!kept) {
    auto read = std::make_shared<KeptFigures>();
    read->stamp = stamp;
    read->reader = readers.figures;
    read->contacts = static_cast<int64_t>(ids.size());
    if (readers.figures) read->figures = readers.figures(conn, ids, every);
    // The figures' entries are of listed contacts only; a contact without one adds nothing.
    for (const auto& entry : read->figures) read->totals.add(figures_of(read->figures, entry.first));
    fresh = read;
  }
  const KeptFigures& known = kept ? *kept : *fresh;
  const ContactFigureMap& figures = known.figures;
  if (every) {
    total = known.contacts;
    totals = known.totals;
  } else {
    total = static_cast<int64_t>(ids.size());
    if (kept) {
      for (const int64_t id : ids) totals.add(figures_of(figures, id));
    } else {
      totals = known.totals;
    }
  }
  if (by_figure) {
    const auto key = [&](int64_t id) {
      const Figures f = figures_of(figures, id);
      return order == ContactOrder::Debt ? f.debt : order == ContactOrder::Credit ? f.credit : f.payment;
    };
    std::stable_sort(ids.begin(), ids.end(),
                     [&](int64_t a, int64_t b) { return descending ? key(a) > key(b) : key(a) < key(b); });
  }
  if (!cut_in_statement) {
    const size_t from = std::min(ids.size(), static_cast<size_t>(offset));
    const size_t to = query.limit ? std::min(ids.size(), from + static_cast<size_t>(*query.limit)) : ids.size();
    page.assign(ids.begin() + static_cast<std::ptrdiff_t>(from), ids.begin() + static_cast<std::ptrdiff_t>(to));
  }
  std::unordered_map<int64_t, Contact> rows;
  for (Contact& c :
       conn.query_rows(std::string(kFewContactsSelectSql) + " WHERE c.id IN (SELECT value FROM json_each(?1))",
                       {id_list_json(page)}, contact_fields().reader()))
    rows.emplace(c.id, std::move(c));
  const std::unordered_map<int64_t, Json> summaries =
      readers.summaries ? readers.summaries(conn, page, figures) : std::unordered_map<int64_t, Json>{};
  // Figures read of every contact are kept for the next read when they hold no summary of their
  // own (those are the figures from before a reconciliation that this read has made, which the
  // book no longer shows) and the read changed nothing: the stamp is the same at its end.
  const bool keep =
      fresh && every && readers.figures && conn.book_stamp() == stamp &&
      std::none_of(figures.begin(), figures.end(), [](const auto& e) { return e.second.summary.has_value(); });
  tx.commit();
  if (keep) keep_figures(fresh);

  ContactPage out;
  out.rows.reserve(page.size());
  for (const int64_t id : page) {
    const auto it = rows.find(id);
    if (it == rows.end()) continue;
    const auto summary = summaries.find(id);
    out.rows.push_back(
        {std::move(it->second), summary == summaries.end() ? std::nullopt : std::optional<Json>(summary->second)});
  }
  out.total = total;
  out.totals = totals.saturated();
  return out.to_json();
}

}  // namespace varqesh
