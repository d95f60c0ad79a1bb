// The table of known setting keys.
#include "areas/settings/setting_keys.h"

#include "app/book.h"
#include "areas/announcements/announcements.h"
#include "areas/sms/gateway.h"
#include "areas/users/administrator.h"

namespace varqesh {

const std::vector<SettingKeyEntry>& known_setting_keys() {
  constexpr SettingForm flag = SettingForm::Flag;
  static const std::vector<SettingKeyEntry> kKeys = {
      // What this PC serves and where it asks: read by the program, written only by its own page.
      {kNetworkModeKey},
      {kServerPortKey},
      {kAnnouncementsBaseUrlKey},
      {kAnnouncementsTimeoutKey},
      {kLastSeenAnnouncementIdKey},
      {kSmsGatewayBaseUrlKey},
      {kSmsGatewayTimeoutKey},
      {kDefaultAdminPasswordSetting},
      // The look and the page's own switches.
      {"font_family"},
      {"theme"},
      {"dashboard_layout"},
      {"ui_zoom"},
      {"draft_qty_input_mode"},
      {"product_code_mode"},
      {"allow_out_over_stock", flag},
      {"show_product_note_in_list", flag},
      {"show_zero_negative_in_reports", flag},
      {"expiry_warning_days"},
      {"product_list_column_visibility"},
      {"stock_qty_precision"},
      {"hard_delete_manual_payments", flag},
      {"require_expense_attachment", flag},
      {"default_imprest_period_id"},
      // Backups: the last one the program made, and the automatic backup's plan.
      {kLastBackupKey},
      {kAutoBackupPathKey},
      {"auto_backup_enabled", flag},
      {"auto_backup_interval"},
      {"auto_backup_last_run"},
      {"close_backup_prompt_enabled", flag},
      // The organisation and its profiles.
      {"seller_name"},
      {"seller_address"},
      {"seller_economic_number"},
      {"seller_national_id"},
      {"seller_province"},
      {"seller_city"},
      {"seller_address_detail"},
      {"seller_postal_code"},
      {"seller_registration"},
      {"seller_phone"},
      {"bank_name"},
      {"bank_card"},
      {"invoice_footer"},
      {"store_logo_path"},
      {"store_stamp_path"},
      {"store_signature_path"},
      {"seller_profiles"},
      {"default_seller_profile_id"},
      // Invoices, money and printing.
      {"tax_enabled_default", flag},
      {"tax_mode_default"},
      {"tax_value_default"},
      {"discount_enabled_default", flag},
      {"discount_mode_default"},
      {"discount_value_default"},
      {"invoice_adjustments_enabled", flag},
      {"invoice_line_item_notes_enabled", flag},
      {"print_invoice_line_item_notes", flag},
      {"invoice_account_summary_mode"},
      {kCurrencyLabelKey},
      {"currency_precision"},
      {"currency_preset"},
      {"print_theme_color"},
      {"print_unofficial_page_size"},
      {"print_unofficial_orientation"},
      {"print_official_page_size"},
      {"print_official_orientation"},
      {"print_receipt_width_mm"},
      {"barcode_label_width_mm"},
      {"barcode_label_height_mm"},
      {"sms_thank_you_template"},
  };
  return kKeys;
}

}  // namespace varqesh
