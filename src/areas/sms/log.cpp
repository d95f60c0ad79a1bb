// The SMS log: its two readers, paged newest first, and the writers of a direct send's rows.
#include "app/app.h"
#include "areas/sms/sms.h"
#include "areas/sms/sms_rows.h"
#include "areas/sms/sms_statuses.h"
#include "util/text.h"

namespace varqesh {

namespace {

// Reads the log as rows, as JSON text or as a count, and writes the rows of direct sends. The
// three readers share log_filter, so a page and its count always select by the same conditions,
// and the two paged ones also share log_page_sql and sms_log_fields(). Readers build their SQL and
// parameters first and take the book's lock only for the query. The LEFT JOINs keep log rows that
// have no contact or no campaign, with the name or title null.
constexpr const char* kLogSelect =
    "SELECT l.id, l.contact_id, c.name, l.phone, l.message, l.direction, "
    "l.status, l.campaign_id, sc.title, l.response, l.sent_at "
    "FROM sms_log l "
    "LEFT JOIN contacts c ON c.id = l.contact_id "
    "LEFT JOIN sms_campaigns sc ON sc.id = l.campaign_id ";

// The LIKE pattern of a search; none for an absent or blank one.
std::optional<std::string> search_pattern(const std::optional<std::string>& search) {
  // Trimming comes before the test, so a search of "  " sets no filter, while " ali " becomes
  // "%ali%".
  if (!search) return std::nullopt;
  const std::string trimmed = trim_unicode_whitespace(*search);
  if (trimmed.empty()) return std::nullopt;
  return "%" + trimmed + "%";
}

// The WHERE clause of the filters with its parameters, numbered from ?1.
std::string log_filter(const std::optional<int64_t>& contact_id, const std::optional<std::string>& pattern,
                       SqlParams& params) {
  // The brackets matter: AND binds tighter than OR, so without them a match on the message or name
  // would let in rows of other contacts. The pattern is bound once and used three times as ?2. For
  // contact 7 and "ali" the parameters are {7, "%ali%"}.
  if (contact_id && pattern) {
    params = {*contact_id, *pattern};
    return "WHERE l.contact_id = ?1 AND (l.phone LIKE ?2 OR l.message LIKE ?2 OR c.name LIKE ?2) ";
  }
  if (contact_id) {
    params = {*contact_id};
    return "WHERE l.contact_id = ?1 ";
  }
  if (pattern) {
    params = {*pattern};
    return "WHERE l.phone LIKE ?1 OR l.message LIKE ?1 OR c.name LIKE ?1 ";
  }
  // Leaves the parameters as they came, so the caller must pass an empty list for the numbering
  // that follows to be right.
  return "";
}

// Writes one row per phone under a single hold of the lock. The presence of an error text alone
// decides between "failed", with the text as response, and "sent", with no response given.
void write_log_rows(AppHandle& app, const std::vector<std::string>& phones, const std::string& message,
                    const std::optional<std::vector<int64_t>>& contact_ids, const std::optional<std::string>& error) {
  const std::string logged = trim_unicode_whitespace(message);
  auto db = app.lock_db();
  for (size_t i = 0; i < phones.size(); ++i) {
    std::optional<int64_t> contact;
    // Contact ids are matched by position. With three phones and the ids {5, 8}, the third row
    // gets a null contact.
    if (contact_ids && i < contact_ids->size()) contact = (*contact_ids)[i];
    // Caught inside the loop, so one refused insert does not stop the rows after it.
    try {
      if (error) {
        db.conn().execute(
            "INSERT INTO sms_log (contact_id, phone, message, direction, status, response) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            {contact, phones[i], logged, kSmsOutbound, kSmsMessageFailed, *error});
      } else {
        db.conn().execute(
            "INSERT INTO sms_log (contact_id, phone, message, direction, status) "
            "VALUES (?1, ?2, ?3, ?4, ?5)",
            {contact, phones[i], logged, kSmsOutbound, kSmsMessageSent});
      }
    } catch (const AppError&) {
      // A contact id that names no contact loses its row only; the send happened all the same.
    }
  }
}

}  // namespace

namespace {

// The page of the log under the filters, newest first, with its parameters.
std::string log_page_sql(std::optional<int64_t> limit, std::optional<int64_t> offset,
                         const std::optional<std::string>& search, std::optional<int64_t> contact_id,
                         SqlParams& params) {
  // log_filter fills the parameters here, so this must come before their count is taken below.
  std::string sql = kLogSelect + log_filter(contact_id, search_pattern(search), params);
  // LIMIT and OFFSET take the next free numbers: ?1 and ?2 without filters, ?2 and ?3 with one, ?3
  // and ?4 with both. Values must be appended in that same order, limit first.
  const size_t next = params.size() + 1;
  sql += "ORDER BY l.sent_at DESC LIMIT ?" + std::to_string(next) + " OFFSET ?" + std::to_string(next + 1);
  params.emplace_back(limit.value_or(kDefaultSmsLogLimit));
  params.emplace_back(offset.value_or(0));
  return sql;
}

}  // namespace

std::vector<SmsLogEntry> get_sms_log(AppHandle& app, std::optional<int64_t> limit, std::optional<int64_t> offset,
                                     const std::optional<std::string>& search, std::optional<int64_t> contact_id) {
  SqlParams params;
  const std::string sql = log_page_sql(limit, offset, search, contact_id, params);
  auto db = app.lock_db();
  return db.conn().query_rows(sql, params, sms_log_fields().reader());
}

JsonText sms_log_text(AppHandle& app, std::optional<int64_t> limit, std::optional<int64_t> offset,
                      const std::optional<std::string>& search, std::optional<int64_t> contact_id) {
  SqlParams params;
  const std::string sql = log_page_sql(limit, offset, search, contact_id, params);
  auto db = app.lock_db();
  return query_json_rows(db.conn(), sql, params, sms_log_fields());
}

int64_t get_sms_log_count(AppHandle& app, const std::optional<std::string>& search, std::optional<int64_t> contact_id) {
  SqlParams params;
  // Contacts are joined because the search may test c.name; campaigns are not, since no filter
  // uses them.
  const std::string sql = "SELECT COUNT(*) FROM sms_log l LEFT JOIN contacts c ON c.id = l.contact_id " +
                          log_filter(contact_id, search_pattern(search), params);
  auto db = app.lock_db();
  return db.conn().query_integer(sql, params);
}

void log_sms_sent(AppHandle& app, const std::vector<std::string>& phones, const std::string& message,
                  const std::optional<std::vector<int64_t>>& contact_ids) {
  // No error text makes write_log_rows take its "sent" branch.
  write_log_rows(app, phones, message, contact_ids, std::nullopt);
}

void log_sms_failed(AppHandle& app, const std::vector<std::string>& phones, const std::string& message,
                    const std::optional<std::vector<int64_t>>& contact_ids, const std::string& error) {
  write_log_rows(app, phones, message, contact_ids, error);
}

}  // namespace varqesh
