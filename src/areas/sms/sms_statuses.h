// The stored vocabulary of the SMS tables. A message (a campaign's recipient row, a row of the sent
// log) is pending until its chunk is answered, then sent or failed. A campaign is sending from its
// creation until its last chunk is answered, then completed (nothing failed), failed (nothing sent)
// or partial; pending is only the table's default. Every row of the log this program writes is an
// outbound message. Books already written hold these texts, so they never change.
#pragma once

#include <array>
#include <string_view>

namespace varqesh {

// sms_campaign_recipients.status and sms_log.status.
inline constexpr const char* kSmsMessagePending = "pending";
inline constexpr const char* kSmsMessageSent = "sent";
inline constexpr const char* kSmsMessageFailed = "failed";
inline constexpr std::array<std::string_view, 3> kSmsMessageStatuses{kSmsMessagePending, kSmsMessageSent,
                                                                     kSmsMessageFailed};

// sms_campaigns.status.
inline constexpr const char* kSmsCampaignPending = "pending";
inline constexpr const char* kSmsCampaignSending = "sending";
inline constexpr const char* kSmsCampaignCompleted = "completed";
inline constexpr const char* kSmsCampaignFailed = "failed";
inline constexpr const char* kSmsCampaignPartial = "partial";
inline constexpr std::array<std::string_view, 5> kSmsCampaignStatuses{
    kSmsCampaignPending, kSmsCampaignSending, kSmsCampaignCompleted, kSmsCampaignFailed, kSmsCampaignPartial};

// sms_log.direction.
inline constexpr const char* kSmsOutbound = "outbound";
inline constexpr std::array<std::string_view, 1> kSmsDirections{kSmsOutbound};

}  // namespace varqesh
