// The argument reader: JSON kinds per declared type, both record shapes, and the exact messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/args.h"
#include "dispatch/lan_params.h"
#include "records/reader.h"
#include "support/strict_inputs.h"

namespace varqesh {
namespace {

// Shaped like the program's input records: all fields defaulted, as a bank account is.
struct Leaf {
  static constexpr std::string_view record_name = "Leaf";
  std::optional<std::string> a;
  std::optional<std::string> b;
  static Leaf read(RecordReader& r) {
    Leaf v;
    v.a = r.defaulted<std::optional<std::string>>("a");
    v.b = r.defaulted<std::optional<std::string>>("b");
    return v;
  }
};

// Five fields that need their element in the array shape, then two defaulted lists.
struct Sample {
  static constexpr std::string_view record_name = "Sample";
  std::optional<std::string> number;
  std::string date;
  int64_t category_id = 0;
  int64_t amount = 0;
  std::optional<bool> flag;
  std::vector<Leaf> leaves;
  std::vector<std::string> tags;
  static Sample read(RecordReader& r) {
    Sample v;
    v.number = r.optional<std::string>("number");
    v.date = r.required<std::string>("date");
    v.category_id = r.required<int64_t>("category_id");
    v.amount = r.required<int64_t>("amount");
    v.flag = r.optional<bool>("flag");
    v.leaves = r.defaulted<std::vector<Leaf>>("leaves");
    v.tags = r.defaulted<std::vector<std::string>>("tags");
    return v;
  }
};

std::string failure_of(const std::string& text) {
  try {
    read_value<Sample>(Json::parse(text));
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "<decoded>";
}

TEST(RecordReader, FailureMessages) {
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({})", "missing field `date`"},
      {R"({"date":"d","category_id":1})", "missing field `amount`"},
      {R"({"amount":"x"})", R"(invalid type: string "x", expected i64)"},  // a bad member before a missing one
      {R"({"date":"d","category_id":1,"amount":"1500"})", R"(invalid type: string "1500", expected i64)"},
      {R"({"date":"d","category_id":1,"amount":1500.5})", "invalid type: floating point `1500.5`, expected i64"},
      {R"({"date":"d","category_id":1,"amount":12.0})", "invalid type: floating point `12.0`, expected i64"},
      {R"({"date":"d","category_id":1,"amount":1e3})", "invalid type: floating point `1000.0`, expected i64"},
      {R"({"date":"d","category_id":1,"amount":2.5e-7})", "invalid type: floating point `0.00000025`, expected i64"},
      {R"({"date":"d","category_id":1,"amount":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"date":"d","category_id":1,"amount":-9223372036854775809})",
       "invalid type: floating point `-9223372036854776000.0`, expected i64"},
      {R"({"date":null,"category_id":1,"amount":1})", "invalid type: null, expected a string"},
      {R"({"date":5,"category_id":1,"amount":1})", "invalid type: integer `5`, expected a string"},
      {R"({"date":"d","category_id":1,"amount":true})", "invalid type: boolean `true`, expected i64"},
      {R"({"date":"d","category_id":1,"amount":[1]})", "invalid type: sequence, expected i64"},
      {R"({"date":"d","category_id":1,"amount":{}})", "invalid type: map, expected i64"},
      // Members are visited in byte order of their keys, whatever order they were sent in.
      {R"({"category_id":"y","amount":"x","date":"d"})", R"(invalid type: string "x", expected i64)"},
      // Keys inside a record are matched exactly: a camelCase key names no field.
      {R"({"date":"d","categoryId":1,"amount":1})", "missing field `category_id`"},
      {R"({"date":"d","category_id":1,"amount":1,"flag":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"date":"d","category_id":1,"amount":1,"flag":"true"})",
       R"(invalid type: string "true", expected a boolean)"},
      {R"({"date":"d","category_id":1,"amount":1,"tags":"a"})", R"(invalid type: string "a", expected a sequence)"},
      {R"({"date":"d","category_id":1,"amount":1,"tags":null})", "invalid type: null, expected a sequence"},
      {R"({"date":"d","category_id":1,"amount":1,"tags":["a",2]})", "invalid type: integer `2`, expected a string"},
      {R"({"date":"d","category_id":1,"amount":1,"leaves":[5]})", "invalid type: integer `5`, expected struct Leaf"},
      {R"({"date":"d","category_id":1,"amount":1,"leaves":[["a","b","c"]]})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"date":"a\"b\\c\n","category_id":1,"amount":"a\"b\\c\n"})",
       R"(invalid type: string "a\"b\\c\n", expected i64)"},
      // The array shape: by position; optional fields need their element, defaulted ones not.
      {R"([null,"d",1])", "invalid length 3, expected struct Sample with 7 elements"},
      {R"([null,"d",1,2])", "invalid length 4, expected struct Sample with 7 elements"},
      {R"([null,5,"x",2,null])", "invalid type: integer `5`, expected a string"},
      {R"([null,"d",1,2,null,[],[],8])", "invalid length 8, expected fewer elements in array"},
      {R"([])", "invalid length 0, expected struct Sample with 7 elements"},
      // Neither object nor array.
      {R"(null)", "invalid type: null, expected struct Sample"},
      {R"("x")", R"(invalid type: string "x", expected struct Sample)"},
      {R"(5)", "invalid type: integer `5`, expected struct Sample"},
      {R"(false)", "invalid type: boolean `false`, expected struct Sample"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of(c.json), c.message) << c.json;
  }
}

TEST(RecordReader, ObjectAndArrayShapesDecodeAlike) {
  const Sample a = read_value<Sample>(Json::parse(
      R"({"tags":["t","t"],"amount":9223372036854775807,"category_id":-9223372036854775808,"date":"",
          "number":null,"zzz":[1,{"q":null}],"leaves":[{"a":"x","other":5},["y"],[]]})"));
  const Sample b = read_value<Sample>(
      Json::parse(R"([null,"",-9223372036854775808,9223372036854775807,null,[{"a":"x"},["y"],{}],["t","t"]])"));
  for (const Sample* s : {&a, &b}) {
    EXPECT_FALSE(s->number.has_value());
    EXPECT_EQ(s->date, "");
    EXPECT_EQ(s->category_id, INT64_MIN);
    EXPECT_EQ(s->amount, INT64_MAX);
    EXPECT_FALSE(s->flag.has_value());
    ASSERT_EQ(s->leaves.size(), 3u);
    EXPECT_EQ(s->leaves[0].a, "x");
    EXPECT_FALSE(s->leaves[0].b.has_value());
    EXPECT_EQ(s->leaves[1].a, "y");
    EXPECT_FALSE(s->leaves[2].a.has_value());
    EXPECT_EQ(s->tags, (std::vector<std::string>{"t", "t"}));
  }
  // Defaulted lists left off (object and array), optional null and absent alike, a repeated key.
  const Sample c = read_value<Sample>(Json::parse(R"({"date":"d","category_id":1,"amount":1,"amount":2})"));
  EXPECT_EQ(c.amount, 2);
  EXPECT_TRUE(c.leaves.empty());
  EXPECT_TRUE(c.tags.empty());
  const Sample d = read_value<Sample>(Json::parse(R"([" n ","d",1,2,true])"));
  EXPECT_EQ(d.number, " n ");  // texts are taken unchanged
  EXPECT_EQ(d.flag, true);
  EXPECT_TRUE(d.tags.empty());
}

using varqesh::testing::UnknownKeysSwitch;

// A record of one field, and one of none.
struct Single {
  static constexpr std::string_view record_name = "Single";
  int64_t id = 0;
  static Single read(RecordReader& r) {
    Single v;
    v.id = r.required<int64_t>("id");
    return v;
  }
};
struct Empty {
  static constexpr std::string_view record_name = "Empty";
  static Empty read(RecordReader&) { return {}; }
};

template <class T>
std::string input_failure(const std::string& text) {
  try {
    const InputRecordScope input;
    read_value<T>(Json::parse(text));
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "<decoded>";
}

constexpr const char* kSampleFields =
    "expected one of `number`, `date`, `category_id`, `amount`, `flag`, `leaves`, `tags` in struct Sample";
constexpr const char* kLeafFields = "expected one of `a`, `b` in struct Leaf";

// Each input under the switch, and without it (the program's reading).
TEST(RecordReader, UnknownKeysRefusedOnlyUnderTheSwitch) {
  const struct {
    std::string json;
    std::string strict;
    std::string lenient;
  } cases[] = {
      {R"({"date":"d","category_id":1,"amount":1,"recipt_number":"7"})",
       std::string("unknown field `recipt_number`, ") + kSampleFields, "<decoded>"},
      // Of two unknown keys, the lower in byte order, whatever order they were sent in.
      {R"({"zeta":1,"date":"d","category_id":1,"amount":1,"beta":2})",
       std::string("unknown field `beta`, ") + kSampleFields, "<decoded>"},
      {R"({"date":"d","category_id":1,"amount":1,"a_b":1,"Zed":2})",
       std::string("unknown field `Zed`, ") + kSampleFields, "<decoded>"},
      // Beside a bad value: the lower key's failure, as among bad values.
      {R"({"date":"d","category_id":1,"amount":"x","zeta":1})", R"(invalid type: string "x", expected i64)",
       R"(invalid type: string "x", expected i64)"},
      {R"({"date":5,"category_id":1,"amount":1,"banana":1})", std::string("unknown field `banana`, ") + kSampleFields,
       "invalid type: integer `5`, expected a string"},
      // Before a missing field, as a bad value is; a camelCase twin of a field is unknown.
      {R"({"date":"d","categoryId":1,"amount":1})", std::string("unknown field `categoryId`, ") + kSampleFields,
       "missing field `category_id`"},
      {R"({"zeta":1})", std::string("unknown field `zeta`, ") + kSampleFields, "missing field `date`"},
      // Records inside records, and in lists, by the same rule, in either shape of the outer one.
      {R"({"date":"d","category_id":1,"amount":1,"leaves":[{"a":"x"},{"b":"y","c":"z"}]})",
       std::string("unknown field `c`, ") + kLeafFields, "<decoded>"},
      {R"([null,"d",1,2,null,[{"a":"x","other":5}]])", std::string("unknown field `other`, ") + kLeafFields,
       "<decoded>"},
      // The array shape has no keys: its length rules stand as they are.
      {R"([null,"d",1,2,null,[],[],8])", "invalid length 8, expected fewer elements in array",
       "invalid length 8, expected fewer elements in array"},
      {R"({"date":"d","category_id":1,"amount":1,"leaves":[["a","b","c"]]})",
       "invalid length 3, expected fewer elements in array", "invalid length 3, expected fewer elements in array"},
      // Defaulted and optional fields left out, or null, are no unknown keys.
      {R"({"date":"d","category_id":1,"amount":1,"number":null,"leaves":[{}]})", "<decoded>", "<decoded>"},
  };
  for (const auto& c : cases) {
    {
      const UnknownKeysSwitch on(true);
      EXPECT_EQ(input_failure<Sample>(c.json), c.strict) << c.json;
      // Outside an input's reading (stored JSON read back), the switch changes nothing.
      EXPECT_EQ(failure_of(c.json), c.lenient) << c.json;
    }
    const UnknownKeysSwitch off(false);
    EXPECT_EQ(input_failure<Sample>(c.json), c.lenient) << c.json;
  }
  const UnknownKeysSwitch on(true);
  EXPECT_EQ(input_failure<Single>(R"({"id":1,"ids":[]})"), "unknown field `ids`, expected `id` in struct Single");
  EXPECT_EQ(input_failure<Empty>(R"({"x":1})"), "unknown field `x`, there are no fields in struct Empty");
  EXPECT_EQ(input_failure<Empty>(R"({})"), "<decoded>");
  // A long key is quoted in part, as a long value is.
  const std::string long_key(300, 'k');
  EXPECT_EQ(input_failure<Single>(R"({"id":1,")" + long_key + R"(":1})"),
            "unknown field `" + std::string(200, 'k') + "…`, expected `id` in struct Single");
}

// Where the switch reaches: the records among a command's arguments, on the desktop and over the
// LAN, but not the argument object or the LAN payload around them.
TEST(RecordReader, UnknownKeysOfCommandArguments) {
  const UnknownKeysSwitch on(true);
  const auto desktop = [](const char* args) -> std::string {
    try {
      decode_arg<Single>(Json::parse(args), "save_single", "single");
    } catch (const AppError& e) {
      return e.text();
    }
    return std::string("<decoded>");
  };
  EXPECT_EQ(desktop(R"({"single":{"id":1},"extra":true})"), "<decoded>");
  EXPECT_EQ(desktop(R"({"single":{"id":1,"extra":true}})"),
            "invalid args `single` for command `save_single`: unknown field `extra`, expected `id` in struct Single");

  const auto lan = [](auto read) -> std::string {
    try {
      read();
    } catch (const AppError& e) {
      return e.text();
    }
    return std::string("<decoded>");
  };
  // The wrapper form: the record under its key refuses, the whole payload read as the record not.
  EXPECT_EQ(lan([] { lan_record<Single>(Json::parse(R"({"single":{"id":1,"extra":1}})"), "single"); }),
            "Invalid parameters: unknown field `extra`, expected `id` in struct Single");
  EXPECT_EQ(lan([] { lan_record<Single>(Json::parse(R"({"id":1,"other_param":1})"), "single"); }), "<decoded>");
  EXPECT_EQ(lan([] {
              lan_record<Sample>(Json::parse(R"({"date":"d","category_id":1,"amount":1,"leaves":[{"q":1}]})"),
                                 "sample");
            }),
            std::string("Invalid parameters: unknown field `q`, ") + kLeafFields);
  // A single value, and a parameter set: the set's own keys unexamined, its records' refused.
  EXPECT_EQ(lan([] { lan_param<std::vector<Single>>(Json::parse(R"({"items":[{"id":1,"x":1}]})"), "items"); }),
            "Invalid param (items): unknown field `x`, expected `id` in struct Single");
  const std::vector<std::string> keys{"id", "single"};
  EXPECT_EQ(lan([&] { lan_param_set<int64_t, Single>(Json::parse(R"({"id":1,"single":{"id":2},"more":1})"), keys); }),
            "<decoded>");
  EXPECT_EQ(lan([&] { lan_param_set<int64_t, Single>(Json::parse(R"({"id":1,"single":{"id":2,"more":1}})"), keys); }),
            "Invalid parameters: unknown field `more`, expected `id` in struct Single");
}

template <class T>
std::string integer_failure(const char* text) {
  try {
    read_value<T>(Json::parse(text));
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "<decoded>";
}

TEST(ValueReader, IntegerRanges) {
  const struct {
    std::string got;
    const char* message;
  } cases[] = {
      {integer_failure<uint16_t>("65535"), "<decoded>"},
      {integer_failure<uint16_t>("0"), "<decoded>"},
      {integer_failure<uint16_t>("65536"), "invalid value: integer `65536`, expected u16"},
      {integer_failure<uint16_t>("70000"), "invalid value: integer `70000`, expected u16"},
      {integer_failure<uint16_t>("-1"), "invalid value: integer `-1`, expected u16"},
      {integer_failure<uint16_t>("80.0"), "invalid type: floating point `80.0`, expected u16"},
      {integer_failure<uint8_t>("255"), "<decoded>"},
      {integer_failure<uint8_t>("256"), "invalid value: integer `256`, expected u8"},
      {integer_failure<uint8_t>("-3"), "invalid value: integer `-3`, expected u8"},
      {integer_failure<int32_t>("2147483648"), "invalid value: integer `2147483648`, expected i32"},
      {integer_failure<int64_t>("\"5\""), R"(invalid type: string "5", expected i64)"},
      {integer_failure<int64_t>("5.0"), "invalid type: floating point `5.0`, expected i64"},
      {integer_failure<int64_t>("-0.5"), "invalid type: floating point `-0.5`, expected i64"},
      {integer_failure<std::optional<int64_t>>("null"), "<decoded>"},
      {integer_failure<std::optional<int64_t>>("\"\""), R"(invalid type: string "", expected i64)"},
      {integer_failure<std::vector<uint8_t>>("[0,255,256]"), "invalid value: integer `256`, expected u8"},
      {integer_failure<std::vector<uint8_t>>("\"AQI=\""), R"(invalid type: string "AQI=", expected a sequence)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.message);
  EXPECT_EQ(read_value<std::vector<uint8_t>>(Json::parse("[0,1,255]")), (std::vector<uint8_t>{0, 1, 255}));
  // Values built in code (signed integers) read the same as parsed ones; reals that no JSON text
  // can hold are still described.
  EXPECT_EQ(describe_json_value(Json(std::nan(""))), "floating point `NaN`");
  EXPECT_EQ(describe_json_value(Json(-HUGE_VAL)), "floating point `-inf`");
  EXPECT_EQ(read_value<uint16_t>(Json(8080)), 8080);
  EXPECT_EQ(integer_failure<uint16_t>("-1"), "invalid value: integer `-1`, expected u16");
}

}  // namespace
}  // namespace varqesh
