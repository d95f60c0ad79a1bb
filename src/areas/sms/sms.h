// The SMS area: the gateway's credentials (sms_settings), the templates, the log of every message
// handed to the gateway, direct sends to a list of numbers, and campaigns to chosen contacts sent in
// chunks with a status per recipient. The commands are served on the desktop only.
//
// The commands that wait for the gateway (test_sms_connection, send_bulk_sms, create_sms_campaign)
// hold the book's lock only around their own statements, never while a request is out, so other
// commands run meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services.h"
#include "areas/sms/gateway.h"
#include "areas/sms/sms_records.h"

namespace varqesh {

class AppHandle;
class Connection;

inline constexpr const char* kApiKeySetting = "api_key";
inline constexpr const char* kLineNumberSetting = "line_number";

// What get_sms_settings lists for a stored, readable API key in place of the key itself. Saving this
// text as the API key keeps the stored key (sealing it, when it was stored plain), so a form filled
// from the list can be saved back unchanged.
inline constexpr const char* kApiKeyMask = "••••••••";

inline constexpr const char* kMissingCredentialsText = "لطفاً ابتدا کلید API و شماره خط را در تنظیمات پیامک وارد کنید";
inline constexpr const char* kApiKeyNotSetText = "کلید API تنظیم نشده است";

// ---- Settings ----

// Every row ordered by key. The API key's value is kApiKeyMask when a key is stored, the empty text
// for an empty one, and null when none is stored or it does not open on this PC.
std::vector<SmsSetting> get_sms_settings(AppHandle& app);

// Stores the value under the key, replacing an earlier one; the API key sealed (api_key_box.h).
void set_sms_setting(AppHandle& app, const std::string& key, const std::string& value);

// One value as the senders use it, the API key opened; none for no row, NULL, a key that does not
// open, or a failed read. Never throws.
std::optional<std::string> read_sms_setting(Connection& conn, const std::string& key);

struct SmsCredentials {
  std::string api_key;      // empty when absent
  std::string line_number;  // empty when absent
  GatewayEndpoint endpoint;
};

// The API key, the line number and the gateway endpoint, read under one hold of the lock.
SmsCredentials read_sms_credentials(AppHandle& app);

// Whether an API key counts as given: a key of blanks only is none, as an empty one is.
bool is_given_api_key(const std::string& api_key);

// The gateway credit of the stored API key; kApiKeyNotSetText when there is none.
double test_sms_connection(AppHandle& app);

// ---- Templates ----

// Every template by name in byte order.
std::vector<SmsTemplate> get_sms_templates(AppHandle& app);
// Name and body trimmed of white space; nothing else is checked.
int64_t add_sms_template(AppHandle& app, const SmsTemplateInput& input);
void update_sms_template(AppHandle& app, int64_t id, const SmsTemplateInput& input);
void delete_sms_template(AppHandle& app, int64_t id);

// ---- Log ----

inline constexpr int64_t kDefaultSmsLogLimit = 100;

// Newest first, `limit` rows (100 when absent; negative: all) from `offset` (0 when absent), narrowed
// to one contact and to rows whose number, message or contact name is LIKE %search% (a search of
// blanks only is none).
std::vector<SmsLogEntry> get_sms_log(AppHandle& app, std::optional<int64_t> limit, std::optional<int64_t> offset,
                                     const std::optional<std::string>& search, std::optional<int64_t> contact_id);
// The same rows as JSON text written straight from the statement, in the answer's key order: what
// the command answers.
JsonText sms_log_text(AppHandle& app, std::optional<int64_t> limit, std::optional<int64_t> offset,
                      const std::optional<std::string>& search, std::optional<int64_t> contact_id);
// How many rows get_sms_log pages through under the same filters.
int64_t get_sms_log_count(AppHandle& app, const std::optional<std::string>& search, std::optional<int64_t> contact_id);

// One "sent" row per phone (in order, the contact id at the same position when there is one); a row
// whose insert fails is left out.
void log_sms_sent(AppHandle& app, const std::vector<std::string>& phones, const std::string& message,
                  const std::optional<std::vector<int64_t>>& contact_ids);
// The same with "failed" and the error text as the response.
void log_sms_failed(AppHandle& app, const std::vector<std::string>& phones, const std::string& message,
                    const std::optional<std::vector<int64_t>>& contact_ids, const std::string& error);

// ---- Direct sends ----

// The digits 0 to 9 of the text, in order.
std::string digits_only(std::string_view text);
// The digits without leading zeros, prefixed with 98 unless they already begin with it.
std::string normalize_phone_number(std::string_view text);
std::vector<std::string> normalize_phone_list(const std::vector<std::string>& phones);

// Sends the message to every normalised phone in one request and logs one row per phone. Refuses
// missing credentials (kMissingCredentialsText) before anything is sent; a refusing or unreachable
// gateway is answered with success false.
BulkSmsResult send_bulk_sms(AppHandle& app, const BulkSmsInput& input);

// ---- Campaigns ----

inline constexpr size_t kCampaignChunkSize = 50;

// The markers a campaign's text may hold: each recipient gets the text with the contact's name, its
// phone as the contact card holds it, and what it owes (its ledger's net balance when above zero,
// else 0) grouped in Persian digits with the book's currency label.
inline constexpr std::string_view kSmsNameMarker = "{name}";
inline constexpr std::string_view kSmsPhoneMarker = "{phone}";
inline constexpr std::string_view kSmsDebtMarker = "{debt}";

struct SmsMarkerValues {
  std::string name;
  std::string phone;
  std::string debt;
};

// `text` with every marker replaced by its value, in one pass from the left: a value that itself
// holds a marker stays as it is. Any other text in braces is kept.
std::string fill_sms_markers(std::string_view text, const SmsMarkerValues& values);

// How far a campaign's sending is, told to the page as it goes: one event before the first chunk and
// one after each, with the payload SmsCampaignProgress {"campaignId", "done", "total"}.
inline constexpr PageEvent<SmsCampaignProgress> kSmsCampaignProgressEvent{"sms-campaign-progress"};

// Builds the campaign and its recipients, sends each recipient its own filled text, those that got
// one text together in chunks of kCampaignChunkSize, and answers the campaign's id once every chunk
// is answered. See campaigns.cpp for the order of its steps.
int64_t create_sms_campaign(AppHandle& app, const SmsCampaignInput& input);
// Newest first.
std::vector<SmsCampaign> get_sms_campaigns(AppHandle& app);
// The campaign's recipients, failed first, then pending, then sent, then any other status, each by
// id; only those of `status` when it is given and not empty.
std::vector<SmsCampaignRecipient> get_sms_campaign_recipients(AppHandle& app, int64_t campaign_id,
                                                              const std::optional<std::string>& status);
// Deletes the campaign with its recipients; its log rows stay, without the campaign.
void delete_sms_campaign(AppHandle& app, int64_t id);

// The recipients of the chosen contacts, in their order: those with a phone that is not blank, the
// phone normalised (and as the contact card holds it, trimmed, for the {phone} marker).
std::vector<CampaignRecipient> collect_campaign_recipients(const std::vector<CampaignContact>& contacts);

// "completed" when nothing failed, "failed" when nothing was sent, else "partial".
std::string campaign_final_status(int64_t sent_count, int64_t failed_count);

}  // namespace varqesh
