// SMS campaigns. create_sms_campaign runs to its end before it answers:
//   - the credentials, then the chosen contacts with their main phones, each under its own hold of
//     the lock; no contact, or none with a phone, refuses the campaign before anything is written;
//   - each recipient's own text: the markers {name}, {phone} and {debt} filled with its contact's
//     values (the debts, and the currency label, read only when the text asks for them);
//   - the campaign row ("sending", with the text as typed) and its recipient rows ("pending"),
//     written in one transaction, so a failed insert leaves no campaign behind;
//   - the recipients that got one text together, in chunks of 50, one request at a time and never
//     under the lock; the numbers of an accepted chunk turn "sent" with one local time, those of a
//     refused one "failed" with the error, each with its log row holding the text it got; a refused
//     chunk never stops the next;
//   - how many recipients are answered of all, told to the page before the first chunk and after
//     each (kSmsCampaignProgressEvent);
//   - the counters and the final status, written once after the last chunk. Whatever goes wrong
//     while sending counts against its chunk, so the campaign always reaches its final status.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

#include "app/app.h"
#include "app/book.h"
#include "app/services.h"
#include "areas/calendar/amount_texts.h"
#include "areas/contact_ledger/contact_ledger.h"
#include "areas/sms/sms.h"
#include "areas/sms/sms_rows.h"
#include "areas/sms/sms_statuses.h"
#include "db/sql_text.h"
#include "util/error.h"
#include "util/text.h"

namespace varqesh {

namespace {

constexpr const char* kNoContactText = "هیچ مخاطب معتبری یافت نشد";
constexpr const char* kNoPhoneText =
    "هیچ‌کدام از مخاطبین شماره موبایل معتبر ندارند";

constexpr const char* kRecipientSelect =
    "SELECT r.id, r.contact_id, c.name AS contact_name, r.phone, r.status, r.error_message, r.sent_at "
    "FROM sms_campaign_recipients r "
    "LEFT JOIN contacts c ON c.id = r.contact_id ";
const std::string kRecipientOrder = " ORDER BY CASE r.status WHEN " + sql_quoted(kSmsMessageFailed) + " THEN 0 WHEN " +
                                    sql_quoted(kSmsMessagePending) + " THEN 1 WHEN " + sql_quoted(kSmsMessageSent) +
                                    " THEN 2 ELSE 3 END, r.id";

constexpr const char* kDefaultCurrencyLabel = "تومان";

// What each recipient owes, as the {debt} marker shows it: the ledger's net balance when the contact
// owes (above zero), else 0, grouped in Persian digits and followed by the book's currency label.
// The balances are the contact list's own (instalment invoices reconciled first); the first that
// cannot be worked out fails the campaign before anything of it is written.
std::map<int64_t, std::string> recipient_debts(Connection& conn, const std::vector<CampaignRecipient>& recipients) {
  ContactSummaries summaries;
  for (const CampaignRecipient& r : recipients) summaries[r.contact_id];
  fill_contact_net_balances(conn, summaries);
  std::string label = kDefaultCurrencyLabel;
  try {
    if (const auto stored = query_setting_value(conn, kCurrencyLabelKey)) label = trim_unicode_whitespace(*stored);
  } catch (const AppError&) {
  }
  std::map<int64_t, std::string> debts;
  for (const auto& [contact_id, summary] : summaries) {
    const std::string amount = format_thousands(std::max<int64_t>(0, summary.net_balance));
    debts[contact_id] = label.empty() ? amount : amount + " " + to_persian_digits(label);
  }
  return debts;
}

// The text each recipient gets, in the recipients' order.
std::vector<std::string> recipient_texts(AppHandle& app, const std::string& message,
                                         const std::vector<CampaignRecipient>& recipients) {
  std::map<int64_t, std::string> debts;
  if (message.find(kSmsDebtMarker) != std::string::npos) {
    auto db = app.lock_db();
    debts = recipient_debts(db.conn(), recipients);
  }
  std::vector<std::string> texts;
  texts.reserve(recipients.size());
  for (const CampaignRecipient& r : recipients) {
    const auto debt = debts.find(r.contact_id);
    texts.push_back(fill_sms_markers(message, {r.name, r.shown_phone, debt == debts.end() ? "" : debt->second}));
  }
  return texts;
}

// The recipients grouped by the text they get, each group in the recipients' order, the groups in
// the order of their first recipient, each cut into chunks of kCampaignChunkSize.
std::vector<std::vector<size_t>> campaign_chunks(const std::vector<std::string>& texts) {
  std::vector<std::vector<size_t>> groups;
  std::map<std::string_view, size_t> group_of;
  for (size_t i = 0; i < texts.size(); ++i) {
    const auto [it, added] = group_of.emplace(texts[i], groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  std::vector<std::vector<size_t>> chunks;
  for (const std::vector<size_t>& group : groups) {
    for (size_t start = 0; start < group.size(); start += kCampaignChunkSize) {
      const size_t end = std::min(group.size(), start + kCampaignChunkSize);
      chunks.emplace_back(group.begin() + static_cast<std::ptrdiff_t>(start),
                          group.begin() + static_cast<std::ptrdiff_t>(end));
    }
  }
  return chunks;
}

std::string local_timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

int64_t insert_sms_campaign(AppHandle& app, const std::string& title, std::optional<int64_t> template_id,
                            const std::string& message_text, const std::vector<CampaignRecipient>& recipients) {
  auto db = app.lock_db();
  Transaction tx(db.conn());
  db.conn().execute(
      "INSERT INTO sms_campaigns (title, template_id, message_text, status, recipient_count) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      {title, template_id, message_text, kSmsCampaignSending, static_cast<int64_t>(recipients.size())});
  const int64_t id = db.conn().last_insert_rowid();
  for (const CampaignRecipient& r : recipients) {
    db.conn().execute(
        "INSERT INTO sms_campaign_recipients (campaign_id, contact_id, phone, status) VALUES (?1, ?2, ?3, ?4)",
        {id, r.contact_id, r.phone, kSmsMessagePending});
  }
  tx.commit();
  return id;
}

// Marks every recipient row of the campaign with this number and writes one log row for it, with
// the contact of the first such row. A failed statement leaves the rest of this mark undone.
void mark_campaign_phone(AppHandle& app, int64_t campaign_id, const std::string& phone, const std::string& message,
                         const std::optional<std::string>& sent_at, const std::optional<std::string>& error) {
  try {
    auto db = app.lock_db();
    Connection& conn = db.conn();
    if (error) {
      conn.execute(
          "UPDATE sms_campaign_recipients SET status = ?4, error_message = ?1 WHERE campaign_id = ?2 AND phone = ?3",
          {*error, campaign_id, phone, kSmsMessageFailed});
    } else {
      conn.execute("UPDATE sms_campaign_recipients SET status = ?4, sent_at = ?1 WHERE campaign_id = ?2 AND phone = ?3",
                   {*sent_at, campaign_id, phone, kSmsMessageSent});
    }
    std::optional<int64_t> contact;
    try {
      contact =
          conn.query_optional("SELECT contact_id FROM sms_campaign_recipients WHERE campaign_id = ?1 AND phone = ?2",
                              {campaign_id, phone}, first_opt_integer)
              .value_or(std::nullopt);
    } catch (const AppError&) {
    }
    if (error) {
      conn.execute(
          "INSERT INTO sms_log (contact_id, phone, message, direction, status, campaign_id, response) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
          {contact, phone, message, kSmsOutbound, kSmsMessageFailed, campaign_id, *error});
    } else {
      conn.execute(
          "INSERT INTO sms_log (contact_id, phone, message, direction, status, campaign_id) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          {contact, phone, message, kSmsOutbound, kSmsMessageSent, campaign_id});
    }
  } catch (const AppError& e) {
    std::fprintf(stderr, "[Sms] campaign %lld: a recipient was not marked: %s\n", static_cast<long long>(campaign_id),
                 e.what());
  }
}

}  // namespace

std::vector<CampaignRecipient> collect_campaign_recipients(const std::vector<CampaignContact>& contacts) {
  std::vector<CampaignRecipient> out;
  for (const CampaignContact& c : contacts) {
    if (!c.phone || trim_unicode_whitespace(*c.phone).empty()) continue;
    out.push_back(CampaignRecipient{c.id, c.name, normalize_phone_number(*c.phone), trim_unicode_whitespace(*c.phone)});
  }
  return out;
}

std::string fill_sms_markers(std::string_view text, const SmsMarkerValues& values) {
  const std::pair<std::string_view, const std::string*> markers[] = {
      {kSmsNameMarker, &values.name}, {kSmsPhoneMarker, &values.phone}, {kSmsDebtMarker, &values.debt}};
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    bool filled = false;
    if (text[i] == '{') {
      for (const auto& [marker, value] : markers) {
        if (text.substr(i, marker.size()) == marker) {
          out += *value;
          i += marker.size();
          filled = true;
          break;
        }
      }
    }
    if (!filled) out += text[i++];
  }
  return out;
}

std::string campaign_final_status(int64_t sent_count, int64_t failed_count) {
  if (failed_count == 0) return kSmsCampaignCompleted;
  if (sent_count == 0) return kSmsCampaignFailed;
  return kSmsCampaignPartial;
}

int64_t create_sms_campaign(AppHandle& app, const SmsCampaignInput& input) {
  const SmsCredentials credentials = read_sms_credentials(app);
  if (!is_given_api_key(credentials.api_key) || credentials.line_number.empty()) {
    throw AppError(kMissingCredentialsText);
  }

  std::vector<CampaignContact> contacts;
  {
    auto db = app.lock_db();
    contacts = collect_campaign_contacts(db.conn(), input.contact_ids);
  }
  if (contacts.empty()) throw AppError(kNoContactText);
  const std::vector<CampaignRecipient> recipients = collect_campaign_recipients(contacts);
  if (recipients.empty()) throw AppError(kNoPhoneText);
  const std::vector<std::string> texts = recipient_texts(app, input.message_text, recipients);

  const int64_t campaign_id = insert_sms_campaign(app, trim_unicode_whitespace(input.title), input.template_id,
                                                  trim_unicode_whitespace(input.message_text), recipients);

  int64_t sent = 0;
  int64_t failed = 0;
  const auto tell_progress = [&] {
    if (Services* services = app.services()) {
      services->emit(kSmsCampaignProgressEvent,
                     SmsCampaignProgress{campaign_id, sent + failed, static_cast<int64_t>(recipients.size())});
    }
  };
  tell_progress();
  for (const std::vector<size_t>& chunk : campaign_chunks(texts)) {
    std::vector<std::string> phones;
    for (const size_t i : chunk) phones.push_back(recipients[i].phone);
    const std::string& text = texts[chunk.front()];
    std::optional<std::string> error;
    try {
      error =
          sms_gateway_send_bulk(credentials.endpoint, credentials.api_key, credentials.line_number, phones, text).error;
    } catch (const std::exception& e) {
      error = e.what();
    }
    const std::optional<std::string> sent_at = error ? std::nullopt : std::optional<std::string>(local_timestamp());
    (error ? failed : sent) += static_cast<int64_t>(chunk.size());
    const std::string logged = trim_unicode_whitespace(text);
    for (const std::string& phone : phones) mark_campaign_phone(app, campaign_id, phone, logged, sent_at, error);
    tell_progress();
  }

  try {
    auto db = app.lock_db();
    db.conn().execute("UPDATE sms_campaigns SET status = ?1, sent_count = ?2, failed_count = ?3 WHERE id = ?4",
                      {campaign_final_status(sent, failed), sent, failed, campaign_id});
  } catch (const AppError& e) {
    std::fprintf(stderr, "[Sms] campaign %lld: the final status was not written: %s\n",
                 static_cast<long long>(campaign_id), e.what());
  }
  return campaign_id;
}

std::vector<SmsCampaign> get_sms_campaigns(AppHandle& app) {
  auto db = app.lock_db();
  return db.conn().query_rows(
      "SELECT id, title, template_id, message_text, status, "
      "recipient_count, sent_count, failed_count, created_at, scheduled_at "
      "FROM sms_campaigns ORDER BY created_at DESC",
      {}, sms_campaign_fields().reader());
}

std::vector<SmsCampaignRecipient> get_sms_campaign_recipients(AppHandle& app, int64_t campaign_id,
                                                              const std::optional<std::string>& status) {
  auto db = app.lock_db();
  if (status && !status->empty()) {
    return db.conn().query_rows(
        std::string(kRecipientSelect) + "WHERE r.campaign_id = ?1 AND r.status = ?2" + kRecipientOrder,
        {campaign_id, *status}, sms_campaign_recipient_fields().reader());
  }
  return db.conn().query_rows(std::string(kRecipientSelect) + "WHERE r.campaign_id = ?1" + kRecipientOrder,
                              {campaign_id}, sms_campaign_recipient_fields().reader());
}

void delete_sms_campaign(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  db.conn().execute("DELETE FROM sms_campaigns WHERE id = ?1", {id});
}

}  // namespace varqesh
