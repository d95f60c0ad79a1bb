// The SMS commands. All run on the worker pool: three of them wait for the gateway.
#include <optional>
#include <string>

#include "areas/sms/sms.h"
#include "dispatch/command.h"
#include "dispatch/page_vocabulary.h"

namespace varqesh {

namespace {

// Registers the SMS commands under "sms" when this constant is built at program start. Each entry
// ties the name the page calls to a function of the area and lists the page's argument names in
// the order of that function's parameters after the app handle, so a changed signature needs its
// entry changed too. Optional parameters may be left out by the page. "get_sms_log" runs
// sms_log_text, whose result is already JSON text, so answers<> states the row type the page
// receives.
const CommandRegistrar sms_commands(
    "sms",
    {
        async_command("get_sms_settings", &get_sms_settings),
        async_command("set_sms_setting", &set_sms_setting, param<std::string>("key"), param<std::string>("value")),
        async_command("test_sms_connection", &test_sms_connection),

        async_command("get_sms_templates", &get_sms_templates),
        async_command("add_sms_template", &add_sms_template, param<SmsTemplateInput>("template")),
        async_command("update_sms_template", &update_sms_template, param<int64_t>("id"),
                      param<SmsTemplateInput>("template")),
        async_command("delete_sms_template", &delete_sms_template, param<int64_t>("id")),

        async_command("get_sms_log", &sms_log_text, param<std::optional<int64_t>>("limit"),
                      param<std::optional<int64_t>>("offset"), param<std::optional<std::string>>("search"),
                      param<std::optional<int64_t>>("contactId"))
            .answers<TsListOf<SmsLogEntry>>(),
        async_command("get_sms_log_count", &get_sms_log_count, param<std::optional<std::string>>("search"),
                      param<std::optional<int64_t>>("contactId")),

        async_command("send_bulk_sms", &send_bulk_sms, param<BulkSmsInput>("input")),

        async_command("create_sms_campaign", &create_sms_campaign, param<SmsCampaignInput>("campaign")),
        async_command("get_sms_campaigns", &get_sms_campaigns),
        async_command("get_sms_campaign_recipients", &get_sms_campaign_recipients, param<int64_t>("campaignId"),
                      param<std::optional<std::string>>("status")),
        async_command("delete_sms_campaign", &delete_sms_campaign, param<int64_t>("id")),
    });

// Adds the campaign progress event to the page's vocabulary, taken from the same constant that
// carries the event's name and payload type, so the two cannot drift apart.
const VocabularyRegistrar sms_vocabulary({page_event(kSmsCampaignProgressEvent)});

}  // namespace

}  // namespace varqesh
