// The tag bodies. Every write of a contact's tag links also empties that contact's older JSON tag
// list: the opening sequence moves such a list into links for a contact without any, so a list left
// in place would bring back, at the next open, tags the user has removed since.
#include "areas/tags/tags.h"

#include "app/app.h"
#include "db/migrations.h"
#include "util/text.h"

namespace varqesh {

namespace {

std::string required_tag_name(const std::string& name) {
  std::string trimmed = trim_unicode_whitespace(name);
  if (trimmed.empty()) throw AppError(kTagNameRequiredText);
  return trimmed;
}

// Refuses a name that a tag other than `self` holds, in words the user reads, before the unique
// index would refuse it in the database's.
void check_tag_name_free(Connection& conn, const std::string& name, int64_t self) {
  if (conn.query_integer("SELECT COUNT(*) FROM tags WHERE name = ?1 AND id != ?2", {name, self}) > 0)
    throw AppError(kTagNameTakenText);
}

void check_contact_exists(Connection& conn, int64_t contact_id) {
  if (conn.query_integer("SELECT COUNT(*) FROM contacts WHERE id = ?1", {contact_id}) == 0)
    throw AppError(kTaggedContactNotFoundText);
}

}  // namespace

std::vector<Tag> get_tags(AppHandle& app) {
  auto db = app.lock_db();
  return db.conn().query_rows("SELECT id, name, created_at FROM tags ORDER BY name", {}, tag_fields().reader());
}

int64_t add_tag(AppHandle& app, const std::string& name) {
  const std::string trimmed = required_tag_name(name);
  auto db = app.lock_db();
  Connection& conn = db.conn();
  check_tag_name_free(conn, trimmed, 0);
  conn.execute("INSERT INTO tags (name) VALUES (?1)", {trimmed});
  return conn.last_insert_rowid();
}

void update_tag(AppHandle& app, int64_t id, const std::string& name) {
  const std::string trimmed = required_tag_name(name);
  auto db = app.lock_db();
  Connection& conn = db.conn();
  check_tag_name_free(conn, trimmed, id);
  conn.execute("UPDATE tags SET name = ?1 WHERE id = ?2", {trimmed, id});
}

void delete_tag(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  Transaction tx(conn);
  // The cascade removes the links of every contact that had the tag: those contacts' tag links are
  // written too.
  const std::vector<int64_t> holders =
      conn.query_rows("SELECT DISTINCT contact_id FROM contact_tags WHERE tag_id = ?1", {id}, first_integer);
  for (const int64_t contact_id : holders) forget_legacy_contact_tags(conn, contact_id);
  conn.execute("DELETE FROM tags WHERE id = ?1", {id});
  tx.commit();
}

std::vector<int64_t> get_contact_tags(AppHandle& app, int64_t contact_id) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  check_contact_exists(conn, contact_id);
  return conn.query_rows("SELECT tag_id FROM contact_tags WHERE contact_id = ?1 ORDER BY slot", {contact_id},
                         map_contact_tag_id_row);
}

void set_contact_tags(AppHandle& app, const ContactTagInput& payload) {
  if (payload.tag_ids.size() > kMaxTagsPerContact) throw AppError(kTooManyTagsText);
  auto db = app.lock_db();
  Connection& conn = db.conn();
  check_contact_exists(conn, payload.contact_id);
  Transaction tx(conn);
  conn.execute("DELETE FROM contact_tags WHERE contact_id = ?1", {payload.contact_id});
  int64_t slot = 0;
  for (const int64_t tag_id : payload.tag_ids) {
    conn.execute("INSERT INTO contact_tags (contact_id, tag_id, slot) VALUES (?1, ?2, ?3)",
                 {payload.contact_id, tag_id, ++slot});
  }
  forget_legacy_contact_tags(conn, payload.contact_id);
  tx.commit();
}

}  // namespace varqesh
