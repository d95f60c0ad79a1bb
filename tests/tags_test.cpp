// Tags: names trimmed and unique, a contact's list replaced whole in slot order with at most six
// tags and the old list kept on any failure, and removed tags staying removed when the book is
// opened again although the contact's older JSON list still named them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/book.h"
#include "areas/contacts/contacts.h"
#include "areas/tags/tags.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"

namespace varqesh {
namespace {

using testing::error_text_of;
using Ids = std::vector<int64_t>;

class TagsTest : public testing::BookTest {
 protected:
  int64_t contact(const std::string& name) {
    ContactInput in;
    in.name = name;
    return add_contact(app_, in, std::nullopt);
  }
  std::vector<std::string> tag_names_of(int64_t contact_id) { return query_contact_by_id(conn(), contact_id).tags; }
  std::vector<std::string> all_tag_names() {
    std::vector<std::string> names;
    for (const Tag& t : get_tags(app_)) names.push_back(t.name);
    return names;
  }
};

TEST_F(TagsTest, NamesAreTrimmedRequiredAndUnique) {
  EXPECT_TRUE(get_tags(app_).empty());
  const int64_t vip = add_tag(app_, "  VIP\u3000");
  struct Case {
    const char* name;
    const char* outcome;  // empty: stored
  };
  const std::vector<Case> adds = {
      {"", "نام برچسب الزامی است"},
      {" \t\n", "نام برچسب الزامی است"},
      {"VIP", kTagNameTakenText},
      {" VIP ", kTagNameTakenText},
      {"vip", ""},  // another letter case is another tag
      {"تأمین‌کننده", ""},
      {"a|b", ""},  // kept one tag (see TagNamesWithTheListSeparatorStayWhole)
  };
  for (const Case& c : adds) EXPECT_EQ(error_text_of([&] { add_tag(app_, c.name); }), c.outcome) << c.name;
  EXPECT_EQ(all_tag_names(), (std::vector<std::string>{"VIP", "a|b", "vip", "تأمین‌کننده"}));

  const std::vector<Case> renames = {
      {"  ", "نام برچسب الزامی است"}, {"vip", kTagNameTakenText}, {" Gold ", ""}, {" Gold", ""},  // its own name again
  };
  for (const Case& c : renames) EXPECT_EQ(error_text_of([&] { update_tag(app_, vip, c.name); }), c.outcome) << c.name;
  update_tag(app_, 999, "nobody");  // no such tag: no error, no change
  delete_tag(app_, 999);
  EXPECT_EQ(all_tag_names(), (std::vector<std::string>{"Gold", "a|b", "vip", "تأمین‌کننده"}));
  EXPECT_FALSE(get_tags(app_)[0].created_at.empty());
}

// The contact list reads a contact's tag names as one list: a name holding "|", "," or a quote
// stays one tag, in slot order.
TEST_F(TagsTest, TagNamesWithTheListSeparatorStayWhole) {
  const int64_t c = contact("علی");
  const int64_t bar = add_tag(app_, "عمده|خرده");
  const int64_t comma = add_tag(app_, "تهران, کرج");
  const int64_t quote = add_tag(app_, "\"VIP\"");
  set_contact_tags(app_, ContactTagInput{c, {quote, bar, comma}});
  EXPECT_EQ(tag_names_of(c), (std::vector<std::string>{"\"VIP\"", "عمده|خرده", "تهران, کرج"}));
  const std::vector<Contact> list = get_contacts(app_);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].tags, (std::vector<std::string>{"\"VIP\"", "عمده|خرده", "تهران, کرج"}));
  // A link to a tag row that is gone (older books without foreign keys) names nothing.
  {
    ForeignKeysOff unchecked(conn());
    conn().execute("INSERT INTO contact_tags (contact_id, tag_id, slot) VALUES (?1, 999, 6)", {c});
  }
  EXPECT_EQ(tag_names_of(c), (std::vector<std::string>{"\"VIP\"", "عمده|خرده", "تهران, کرج"}));
}

TEST_F(TagsTest, ContactListIsReplacedWholeInSlotOrder) {
  const int64_t c = contact("a");
  std::vector<int64_t> t;
  for (const char* name : {"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"}) t.push_back(add_tag(app_, name));

  set_contact_tags(app_, {c, {t[4], t[2], t[8]}});
  EXPECT_EQ(get_contact_tags(app_, c), (Ids{t[4], t[2], t[8]}));
  EXPECT_EQ(tag_names_of(c), (std::vector<std::string>{"t5", "t3", "t9"}));

  struct Refusal {
    const char* what;
    ContactTagInput payload;
    const char* text;
  };
  const std::vector<Refusal> refusals = {
      {"seven tags", {c, {t[0], t[1], t[2], t[3], t[4], t[5], t[6]}}, "حداکثر 6 برچسب برای هر شخص مجاز است"},
      {"seven tags of a contact that does not exist: the count is checked first",
       {999, {t[0], t[1], t[2], t[3], t[4], t[5], t[6]}},
       "حداکثر 6 برچسب برای هر شخص مجاز است"},
      {"a contact that does not exist", {999, {t[0]}}, "شخص مورد نظر یافت نشد"},
      {"a tag named twice",
       {c, {t[3], t[3]}},
       "UNIQUE constraint failed: contact_tags.contact_id, contact_tags.tag_id"},
      {"a tag that does not exist", {c, {t[0], 12345}}, "FOREIGN KEY constraint failed"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(error_text_of([&] { set_contact_tags(app_, r.payload); }), r.text) << r.what;
    EXPECT_EQ(get_contact_tags(app_, c), (Ids{t[4], t[2], t[8]})) << r.what;
  }
  EXPECT_EQ(error_text_of([&] { get_contact_tags(app_, 999); }), "شخص مورد نظر یافت نشد");

  const Ids six = {t[5], t[4], t[3], t[2], t[1], t[0]};
  set_contact_tags(app_, {c, six});
  EXPECT_EQ(get_contact_tags(app_, c), six);
  EXPECT_EQ(conn().query_row("SELECT group_concat(slot, ',') FROM (SELECT slot FROM contact_tags ORDER BY slot)", {},
                             [](const Row& r) { return r.text(0); }),
            "1,2,3,4,5,6");
  set_contact_tags(app_, {c, {}});
  EXPECT_TRUE(get_contact_tags(app_, c).empty());
  EXPECT_TRUE(tag_names_of(c).empty());
}

TEST_F(TagsTest, DeletingATagLeavesTheOthersInTheirSlots) {
  const int64_t c = contact("a");
  const int64_t other = contact("b");
  const int64_t x = add_tag(app_, "x"), y = add_tag(app_, "y"), z = add_tag(app_, "z");
  set_contact_tags(app_, {c, {z, y, x}});
  set_contact_tags(app_, {other, {y}});
  delete_tag(app_, y);
  EXPECT_EQ(get_contact_tags(app_, c), (Ids{z, x}));
  EXPECT_EQ(tag_names_of(c), (std::vector<std::string>{"z", "x"}));
  EXPECT_EQ(conn().query_integer("SELECT slot FROM contact_tags WHERE tag_id = ?1", {x}), 3);
  EXPECT_TRUE(get_contact_tags(app_, other).empty());
}

// The opening sequence links a contact's older JSON list when the contact has no link: setting an
// empty list, or deleting the contact's only tag, must not bring the names back at the next open.
TEST_F(TagsTest, RemovedTagsStayRemovedWhenTheBookIsOpenedAgain) {
  const int64_t cleared = contact("cleared");
  const int64_t untagged = contact("untagged");
  const int64_t kept = contact("kept");
  conn().execute("UPDATE contacts SET tags = '[\"Gold\",\"Silver\"]' WHERE id = ?1", {cleared});
  conn().execute("UPDATE contacts SET tags = '[\"Bronze\"]' WHERE id = ?1", {untagged});
  conn().execute("UPDATE contacts SET tags = '[\"Gold\"]' WHERE id = ?1", {kept});
  install_database_state(app_);
  ASSERT_EQ(tag_names_of(cleared), (std::vector<std::string>{"Gold", "Silver"}));
  ASSERT_EQ(tag_names_of(untagged), (std::vector<std::string>{"Bronze"}));

  set_contact_tags(app_, {cleared, {}});
  delete_tag(app_, get_contact_tags(app_, untagged).at(0));
  install_database_state(app_);

  EXPECT_TRUE(tag_names_of(cleared).empty());
  EXPECT_TRUE(tag_names_of(untagged).empty());
  EXPECT_EQ(tag_names_of(kept), (std::vector<std::string>{"Gold"}));
  EXPECT_EQ(all_tag_names(), (std::vector<std::string>{"Gold", "Silver"}));
}

TEST_F(TagsTest, CommandsThroughTheDispatcher) {
  const int64_t c = contact("a");
  Reply added = run_command_blocking(app_, "add_tag", Json::parse(R"({"name":" vip "})"));
  ASSERT_TRUE(added.ok) << added.error;
  const std::string payload =
      R"({"payload":{"contact_id":)" + std::to_string(c) + R"(,"tag_ids":[)" + added.value.dump() + "]}}";
  Reply set = run_command_blocking(app_, "set_contact_tags", Json::parse(payload));
  ASSERT_TRUE(set.ok) << set.error;
  EXPECT_TRUE(set.value.is_null());
  Reply ids = run_command_blocking(app_, "get_contact_tags", Json::parse(R"({"contactId":)" + std::to_string(c) + "}"));
  EXPECT_EQ(ids.value.dump(), "[" + added.value.dump() + "]");
  Reply tags = run_command_blocking(app_, "get_tags", Json::object());
  ASSERT_EQ(tags.value.size(), 1u);
  EXPECT_EQ(tags.value[0].begin().key(), "id");
  EXPECT_EQ(tags.value[0]["name"], "vip");
  Reply bad = run_command_blocking(app_, "set_contact_tags", Json::parse(R"({"payload":{"contact_id":1}})"));
  EXPECT_EQ(bad.error, "invalid args `payload` for command `set_contact_tags`: missing field `tag_ids`");
}

}  // namespace
}  // namespace varqesh
