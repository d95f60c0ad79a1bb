// The contact query: the contact's own columns, the main phone falling back to the older column,
// and the tag names gathered in the same statement so that the whole list is one query. The names
// are gathered as a JSON array rather than joined by a separator, so that a name holding the
// separator stays one tag.
#include "areas/contacts/contact_rows.h"

#include <string>

namespace varqesh {

#define VQ_CONTACT_COLUMNS                                                                                \
  "SELECT c.id, c.name, c.economic_number, c.national_id, c.province, c.city, c.address_detail, "         \
  "c.postal_code, c.registration_number, COALESCE(NULLIF(TRIM(c.phone_fax), ''), c.phone) as phone_fax, " \
  "c.phones, c.bank_accounts, "

// The whole list: every contact's tags grouped in one pass over the tags.
const char* const kContactSelectSql = VQ_CONTACT_COLUMNS
    "tags_agg.tag_names, c.created_at, c.created_by "
    "FROM contacts c "
    "LEFT JOIN (SELECT ordered_tags.contact_id, json_group_array(ordered_tags.name) AS tag_names "
    "FROM (SELECT ct.contact_id, t.name FROM contact_tags ct LEFT JOIN tags t ON t.id = ct.tag_id "
    "ORDER BY ct.contact_id, ct.slot) ordered_tags "
    "GROUP BY ordered_tags.contact_id) tags_agg ON tags_agg.contact_id = c.id";

// A few contacts: each one's tags read through the index of its own rows (a contact without a tag
// reads "[]", which reads as the grouped form's NULL: no tag).
const char* const kFewContactsSelectSql = VQ_CONTACT_COLUMNS
    "(SELECT json_group_array(ordered_tags.name) FROM (SELECT t.name FROM contact_tags ct "
    "LEFT JOIN tags t ON t.id = ct.tag_id WHERE ct.contact_id = c.id ORDER BY ct.slot) ordered_tags) AS tag_names, "
    "c.created_at, c.created_by "
    "FROM contacts c";

#undef VQ_CONTACT_COLUMNS

Contact query_contact_by_id(Connection& conn, int64_t contact_id) {
  return conn.query_row(std::string(kFewContactsSelectSql) + " WHERE c.id = ?1", {contact_id},
                        contact_fields().reader());
}

}  // namespace varqesh
