// The contact query: the contact's own columns, the main phone falling back to the older column,
// and the tag names gathered in the same statement so that the whole list is one query. The names
// are gathered as a JSON array rather than joined by a separator, so that a name holding the
// separator stays one tag.
#include "areas/contacts/contact_rows.h"

#include <string>

namespace varqesh {

const char* const kContactSelectSql =
    "SELECT c.id, c.name, c.economic_number, c.national_id, c.province, c.city, c.address_detail, "
    "c.postal_code, c.registration_number, COALESCE(NULLIF(TRIM(c.phone_fax), ''), c.phone) as phone_fax, "
    "c.phones, c.bank_accounts, tags_agg.tag_names, c.created_at, c.created_by "
    "FROM contacts c "
    "LEFT JOIN (SELECT ordered_tags.contact_id, json_group_array(ordered_tags.name) AS tag_names "
    "FROM (SELECT ct.contact_id, t.name FROM contact_tags ct LEFT JOIN tags t ON t.id = ct.tag_id "
    "ORDER BY ct.contact_id, ct.slot) ordered_tags "
    "GROUP BY ordered_tags.contact_id) tags_agg ON tags_agg.contact_id = c.id";

Contact query_contact_by_id(Connection& conn, int64_t contact_id) {
  return conn.query_row(std::string(kContactSelectSql) + " WHERE id = ?1", {contact_id}, contact_fields().reader());
}

}  // namespace varqesh
