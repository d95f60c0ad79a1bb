// Row mappers for the listing queries. Each reads its columns in the order below and throws at the
// first read that fails; the caller's query_rows then fails the whole list with that text.
#include "records/readers.h"

namespace varqesh {

CrmInteraction map_crm_interaction_row(const Row& r) {
  CrmInteraction i;
  // The reminder flag is read ahead of the other columns, so its error wins over theirs.
  i.reminder_enabled = r.flag(7);
  i.id = r.integer(0);
  i.contact_id = r.integer(1);
  i.contact_name = r.opt_text(2);
  i.interaction_type = r.text(3);
  i.title = r.opt_text(4);
  i.body = r.opt_text(5);
  i.next_contact_date = r.opt_text(6);
  i.created_at = r.text(8);
  i.created_by = r.opt_integer(9);
  return i;
}

CrmTask map_crm_task_row(const Row& r) {
  CrmTask t;
  t.id = r.integer(0);
  t.contact_id = r.opt_integer(1);
  t.contact_name = r.opt_text(2);
  t.title = r.text(3);
  t.description = r.opt_text(4);
  t.due_date = r.opt_text(5);
  t.status = r.text(6);
  t.created_at = r.text(7);
  t.created_by = r.opt_integer(8);
  return t;
}

}  // namespace varqesh
