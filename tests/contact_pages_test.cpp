// The contact list a page at a time: which contacts a search and a tag filter keep (every field the
// list searches, digits of any script, the Arabic yeh and kaf), the orders (by name in byte order or
// a Persian reader's, by phone digits, by a figure with ties by name, either way round), the page's
// cut and count, and the figures beside each row with their totals over every match; and the
// Persian order itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/contacts/contacts.h"
#include "areas/tags/tags.h"
#include "dispatch/dispatcher.h"
#include "records/page_query.h"
#include "support/ledger_invariant.h"
#include "util/text.h"

namespace varqesh {
namespace {

using testing::error_text_of;
using testing::without_zwnj;

class ContactPagesTest : public testing::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    vip_ = add_tag(app_, "VIP");
    wholesale_ = add_tag(app_, "عمده|خرده");
    ali_ = contact(R"({"name":"Ali Rezaei","phones":["0912 345 6789"],"national_id":"00123","economic_number":"777",)"
                   R"("city":"کرج","province":"البرز","postal_code":"3131313131"})",
                   {vip_});
    parsa_ = contact(R"({"name":"پارسا","phones":["۰۹۳۵۱۱۱۲۲۳۳"],"address_detail":"خیابان آزادی"})", {wholesale_});
    kazem_ = contact(R"({"name":"كاظم يزدي","phone_fax":"021 88"})", {});
    bahram_ = contact(R"({"name":"بهرام","phones":["09121","0777 5555"]})", {vip_, wholesale_});
  }

  int64_t contact(const std::string& json, const std::vector<int64_t>& tags) {
    const int64_t id = add_contact(app_, read_value<ContactInput>(Json::parse(json)), std::nullopt);
    if (!tags.empty()) set_contact_tags(app_, ContactTagInput{id, tags});
    return id;
  }

  Json page(const std::string& query) { return get_contacts_page(app_, read_value<ContactQuery>(Json::parse(query))); }
  std::vector<int64_t> ids(const std::string& query) {
    std::vector<int64_t> out;
    const Json answer = page(query);
    for (const Json& row : answer["rows"]) out.push_back(row["id"].get<int64_t>());
    return out;
  }

  void run(const char* command, const std::string& args) {
    const Reply r = run_command_blocking(app_, command, Json::parse(args));
    ASSERT_TRUE(r.ok) << command << ": " << r.error;
  }

  int64_t vip_ = 0, wholesale_ = 0, ali_ = 0, parsa_ = 0, kazem_ = 0, bahram_ = 0;
};

TEST_F(ContactPagesTest, SearchAndTagsKeepTheContactsTheListShows) {
  using Ids = std::vector<int64_t>;
  const struct {
    const char* query;
    Ids expected;  // in byte order of the names
  } cases[] = {
      {"{}", {ali_, bahram_, kazem_, parsa_}},
      {R"({"search":"   "})", {ali_, bahram_, kazem_, parsa_}},
      {R"({"search":"ali"})", {ali_}},
      {R"({"search":"vip"})", {ali_, bahram_}},     // a tag name, in another case
      {R"({"search":"خرده"})", {bahram_, parsa_}},  // inside a tag name that holds "|"
      {R"({"search":"0912"})", {ali_, bahram_}},    // the main phone
      {R"({"search":"۰۹۳۵"})", {parsa_}},           // Persian digits typed and stored
      {R"({"search":"0935 111"})", {}},             // the phone's own blanks count
      {R"({"search":"0777"})", {}},                 // only the main phone, not the other slots
      {R"({"search":"کرج"})", {ali_}},              // the city
      {R"({"search":"كرج"})", {ali_}},              // typed with the Arabic kaf
      {R"({"search":"شهرستان"})", {ali_}},          // the address line's label
      {R"({"search":"استان: البرز"})", {ali_}},
      {R"({"search":"کد پستی: 3131"})", {ali_}},
      {R"({"search":"آزادی"})", {parsa_}},
      {R"({"search":"٠٠١٢٣"})", {ali_}},  // the national id in Arabic-Indic digits
      {R"({"search":"777"})", {ali_}},
      {R"({"search":"کاظم یزدی"})", {kazem_}},  // Persian letters find the Arabic ones
      {R"({"search":"021"})", {kazem_}},
      {R"({"search":"zzz"})", {}},
      {R"({"tags":["VIP"]})", {ali_, bahram_}},
      {R"({"tags":["عمده|خرده","VIP"]})", {ali_, bahram_, parsa_}},  // either tag
      {R"({"tags":["عمده"]})", {}},
      {R"({"tags":[]})", {}},
      {R"({"tags":["VIP"],"search":"بهرام"})", {bahram_}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.query), c.expected) << c.query;
}

// "تامین" as most keyboards type it finds "تأمین" as a careful clerk wrote it, and the word
// written with its non-joiner or without it is one word.
TEST_F(ContactPagesTest, SearchFindsAWordWithoutItsHamzaOrNonJoiner) {
  const int64_t supply = contact(R"({"name":"تأمین‌کالای نوین"})", {});
  for (const char* search : {"تامین", "تأمین", "تامینکالا", "تأمین‌کالا", "نوين"}) {
    EXPECT_EQ(ids(Json{{"search", search}}.dump()), std::vector<int64_t>{supply}) << search;
  }
}

TEST_F(ContactPagesTest, OrdersAndThePagesCut) {
  using Ids = std::vector<int64_t>;
  const int64_t zahra = contact(R"({"name":"زهرا","phones":["0912 0001"]})", {});
  const int64_t gol = contact(R"({"name":"گلی"})", {});
  const struct {
    const char* query;
    Ids expected;
  } cases[] = {
      // Byte order puts "پ" (U+067E) and "گ" (U+06AF) after the Arabic letters; a Persian reader
      // puts them after "ب" and "ک"; Latin names come after Persian ones.
      {"{}", {ali_, bahram_, zahra, kazem_, parsa_, gol}},
      {R"({"sort":"name"})", {bahram_, parsa_, zahra, kazem_, gol, ali_}},
      {R"({"sort":"name","descending":true})", {ali_, gol, kazem_, zahra, parsa_, bahram_}},
      // Digits by their value in any script, a contact without a phone first.
      {R"({"sort":"phone"})", {gol, kazem_, zahra, ali_, bahram_, parsa_}},
      {R"({"sort":"name","offset":2,"limit":2})", {zahra, kazem_}},
      {R"({"sort":"name","offset":5,"limit":10})", {ali_}},
      {R"({"sort":"name","offset":9,"limit":10})", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.query), c.expected) << c.query;
  EXPECT_EQ(page(R"({"offset":4,"limit":1})")["total"], 6);
  // Zahra, Kazem Yazdi, Parsa's street and Ali's province hold a "ز".
  EXPECT_EQ(page(R"({"search":"ز","limit":1})")["total"], 4);

  const struct {
    const char* query;
    const char* text;
  } refusals[] = {
      {R"({"offset":-1})", kNegativeOffsetText},
      {R"({"limit":0})", kPageLimitText},
      {R"({"limit":1001})", kPageLimitText},
      {R"({"sort":"city"})", kContactSortText},
  };
  for (const auto& r : refusals) EXPECT_EQ(error_text_of([&] { page(r.query); }), without_zwnj(r.text)) << r.query;
}

TEST_F(ContactPagesTest, FiguresBesideEachRowAndTheirTotalsOverEveryMatch) {
  // Ali is owed 3,000 (a debt of the business); Bahram was paid 500 by hand, which he now owes
  // back as a receipt would; Parsa is owed 1,000 and Kazem nothing.
  run("create_manual_debt_command",
      R"({"debt":{"contact_id":)" + std::to_string(ali_) + R"(,"amount":3000,"issue_date":"2024-03-01"}})");
  run("create_manual_debt_command",
      R"({"debt":{"contact_id":)" + std::to_string(parsa_) + R"(,"amount":1000,"issue_date":"2024-03-01"}})");
  run("apply_contact_payment_out_command",
      R"({"contactId":)" + std::to_string(bahram_) +
          R"(,"payment":{"payment_date":"2024-03-10","payment_amount":500,"payment_method":"cash"}})");
  const Json summaries = run_command_blocking(app_, "get_contact_summaries", Json::object()).value;

  const Json all = page(R"({"limit":2})");
  ASSERT_EQ(all["rows"].size(), 2u);
  for (const Json& row : all["rows"]) {
    const std::string id = std::to_string(row["id"].get<int64_t>());
    EXPECT_EQ(row["summary"], summaries.contains(id) ? summaries[id] : Json(nullptr)) << id;
  }
  const int64_t bahram_net = summaries[std::to_string(bahram_)]["net_balance"].get<int64_t>();
  ASSERT_GT(bahram_net, 0);
  EXPECT_EQ(all["totals"], (Json{{"debt", bahram_net}, {"credit", 4000}, {"payment", 500}}));
  EXPECT_EQ(page(R"({"search":"Ali"})")["totals"], (Json{{"debt", 0}, {"credit", 3000}, {"payment", 0}}));
  EXPECT_TRUE(page(R"({"search":"كاظم"})")["rows"][0]["summary"].is_null());

  // A figure's order keeps the name order among equal figures.
  EXPECT_EQ(ids(R"({"sort":"credit","descending":true})"), (std::vector<int64_t>{ali_, parsa_, bahram_, kazem_}));
  EXPECT_EQ(ids(R"({"sort":"credit"})"), (std::vector<int64_t>{bahram_, kazem_, parsa_, ali_}));
  EXPECT_EQ(ids(R"({"sort":"debt","descending":true,"limit":1})"), (std::vector<int64_t>{bahram_}));
  EXPECT_EQ(ids(R"({"sort":"payment","descending":true,"limit":1})"), (std::vector<int64_t>{bahram_}));
}

TEST_F(ContactPagesTest, TheCommandAnswersTheListsKeysOnBothChannels) {
  const Reply reply = run_command_blocking(app_, "get_contacts_page", Json::parse(R"({"query":{"search":"ali"}})"));
  ASSERT_TRUE(reply.ok) << reply.error;
  std::vector<std::string> keys;
  for (auto it = reply.value.begin(); it != reply.value.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"rows", "total", "totals"}));
  keys.clear();
  const Json& row = reply.value["rows"][0];
  for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "economic_number", "national_id", "province", "city",
                                            "address_detail", "postal_code", "registration_number", "phone_fax",
                                            "phones", "bank_accounts", "tags", "created_at", "created_by", "summary"}));
  EXPECT_EQ(row["tags"], Json::array({"VIP"}));
  const Reply bad = run_command_blocking(app_, "get_contacts_page", Json::parse(R"({"query":{"limit":"x"}})"));
  EXPECT_FALSE(bad.ok);
}

TEST(PersianOrder, SortsAsAPersianReaderDoes) {
  // In each run every text sorts before the next.
  const struct {
    bool numeric;
    std::vector<const char*> texts;
  } runs[] = {
      {false, {"آب", "ابر", "بابا", "پدر", "تاج", "چای", "خانه", "ژاله", "سیب", "گل", "یاس"}},
      {false, {"كتاب", "کتاب"}},                      // one letter either way: then by their bytes
      {false, {"علی", "علیرضا", "علی‌رضا"}},  // the non-joiner is passed over, then the bytes decide
      {false, {"", " x", "1", "۱", "12", "2", "Apple", "apple", "banana"}},
      {false, {"زهرا", "Zahra"}},
      {true, {"2", "۳", "12", "a"}},
      {true, {"فاکتور ۲", "فاکتور 12"}},
      {true, {"0912 0001", "0912 345", "09121"}},
  };
  for (const auto& run : runs) {
    for (size_t i = 1; i < run.texts.size(); ++i) {
      const char* a = run.texts[i - 1];
      const char* b = run.texts[i];
      EXPECT_LT(compare_persian(a, b, run.numeric), 0) << a << " < " << b;
      EXPECT_GT(compare_persian(b, a, run.numeric), 0) << b << " > " << a;
    }
  }
  EXPECT_EQ(compare_persian("علی", "علی", false), 0);
  EXPECT_NE(compare_persian("\xFF", "\xFE", false), 0);
}

}  // namespace
}  // namespace varqesh
