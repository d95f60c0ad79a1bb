// The SQLite access layer: column reads under their fixed kinds and outcome texts, parameter
// binding with its count check, transactions and statements.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "db/sqlite.h"
#include "support/temp_home.h"
#include "util/text.h"

using namespace varqesh;

namespace {

Connection memory_db() { return Connection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); }

// Reads column 0 of "SELECT <expr> AS v" with `read` and gives the value as text, or the error text.
std::string read_value(Connection& db, const std::string& expr, const std::function<std::string(const Row&)>& read) {
  try {
    return db.query_row("SELECT " + expr + " AS v", {}, read);
  } catch (const AppError& e) {
    return std::string("error: ") + e.what();
  }
}

template <class T>
std::string show(const std::optional<T>& v) {
  if (!v) return "absent";
  if constexpr (std::is_same_v<T, std::string>)
    return *v;
  else
    return std::to_string(*v);
}

}  // namespace

TEST(ColumnKinds, TableOfKindsAndStoredValues) {
  Connection db = memory_db();
  using R = const Row&;
  const std::map<std::string, std::function<std::string(R)>> kinds = {
      {"integer", [](R r) { return std::to_string(r.integer(0)); }},
      {"opt_integer", [](R r) { return show(r.opt_integer(0)); }},
      {"int32", [](R r) { return std::to_string(r.int32(0)); }},
      {"real", [](R r) { return std::to_string(r.real(0)); }},
      {"text", [](R r) { return r.text(0); }},
      {"opt_text", [](R r) { return show(r.opt_text(0)); }},
      {"flag", [](R r) { return std::string(r.flag(0) ? "true" : "false"); }},
  };
  struct Case {
    std::string kind, expr, expected;
  };
  const std::vector<Case> cases = {
      {"integer", "42", "42"},
      {"integer", "NULL", "error: Invalid column type Null at index: 0, name: v"},
      {"integer", "1.5", "error: Invalid column type Real at index: 0, name: v"},
      {"integer", "2.0", "error: Invalid column type Real at index: 0, name: v"},
      {"integer", "'7'", "error: Invalid column type Text at index: 0, name: v"},
      {"integer", "x'00'", "error: Invalid column type Blob at index: 0, name: v"},
      {"opt_integer", "NULL", "absent"},
      {"opt_integer", "-9", "-9"},
      {"opt_integer", "'a'", "error: Invalid column type Text at index: 0, name: v"},
      {"int32", "2147483647", "2147483647"},
      {"int32", "2147483648", "error: Integer 2147483648 out of range at index 0"},
      {"int32", "-2147483649", "error: Integer -2147483649 out of range at index 0"},
      {"real", "3", "3.000000"},
      {"real", "2.5", "2.500000"},
      {"real", "'2.5'", "error: Invalid column type Text at index: 0, name: v"},
      {"text", "'متن'", "متن"},
      {"text", "5", "error: Invalid column type Integer at index: 0, name: v"},
      {"text", "NULL", "error: Invalid column type Null at index: 0, name: v"},
      {"text", "CAST(x'61ff62' AS TEXT)",
       "error: Conversion error from type Text at index: 0, invalid utf-8 sequence of 1 bytes from index 1"},
      {"text", "CAST(x'61e282' AS TEXT)",
       "error: Conversion error from type Text at index: 0, incomplete utf-8 byte sequence from index 1"},
      {"opt_text", "NULL", "absent"},
      {"opt_text", "' x '", " x "},
      {"flag", "0", "false"},
      {"flag", "-3", "true"},
      {"flag", "NULL", "error: Invalid column type Null at index: 0, name: v"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_value(db, c.expr, kinds.at(c.kind)), c.expected) << c.kind << " of " << c.expr;
  }
}

TEST(SingleRowRead, OutcomesAndTheirTexts) {
  Connection db = memory_db();
  db.execute_batch("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t(name) VALUES ('a'), ('b');");
  auto id = [](const Row& r) { return r.integer(0); };

  try {
    db.query_row("SELECT id FROM t WHERE id = ?1", {99}, id);
    FAIL();
  } catch (const AppError& e) {
    EXPECT_STREQ(e.what(), "Query returned no rows");
    EXPECT_EQ(e.kind(), ErrorKind::NoRows);
  }
  // The first row in SQLite's order wins.
  EXPECT_EQ(db.query_row("SELECT id FROM t ORDER BY id", {}, id), 1);
  // COUNT always gives one row.
  EXPECT_EQ(db.query_row("SELECT COUNT(*) FROM t WHERE id > ?1", {100}, id), 0);

  const std::vector<std::pair<SqlParams, std::string>> counts = {
      {{}, "Wrong number of parameters passed to query. Got 0, needed 2"},
      {{1}, "Wrong number of parameters passed to query. Got 1, needed 2"},
      {{1, 2, 3}, "Wrong number of parameters passed to query. Got 3, needed 2"},
  };
  for (const auto& [params, text] : counts) {
    try {
      db.query_row("SELECT id FROM t WHERE id = ?1 OR id = ?2", params, id);
      FAIL() << text;
    } catch (const AppError& e) {
      EXPECT_EQ(e.what(), text);
    }
  }
  try {
    db.query_row("SELECT id FROM t", {}, [](const Row& r) { return r.integer(3); });
    FAIL();
  } catch (const AppError& e) {
    EXPECT_STREQ(e.what(), "Invalid column index: 3");
  }
  try {
    db.query_row("SELECT nope FROM t", {}, id);
    FAIL();
  } catch (const AppError& e) {
    EXPECT_STREQ(e.what(), "no such column: nope");
    EXPECT_EQ(e.kind(), ErrorKind::Database);
  }
}

// Values bound by name: a name used twice, or with two signs, is one value, and a
// parameter without a value, a value without a parameter and a positional parameter are refused.
TEST(NamedBinding, BindsEachNameOnceAndRefusesWhatDoesNotMatch) {
  Connection db = memory_db();
  db.execute_batch("CREATE TABLE t(a, b, c);");
  EXPECT_EQ(db.execute("INSERT INTO t VALUES (:a, @b, $a || :a)", NamedParams{{"a", "x"}, {"b", 2}}), 1);
  EXPECT_EQ(db.query_row("SELECT a || '|' || b || '|' || c FROM t", {}, [](const Row& r) { return r.text(0); }),
            "x|2|xx");
  NamedParams replaced{{"a", 1}};
  replaced.set("a", std::optional<int64_t>()).set("b", 3);
  EXPECT_EQ(db.execute("UPDATE t SET a = :a WHERE b = :b", replaced), 0);
  EXPECT_EQ(db.execute("UPDATE t SET a = :a WHERE b = :b", NamedParams{{"a", nullptr}, {"b", 2}}), 1);

  const std::vector<std::pair<NamedParams, std::string>> refusals = {
      {NamedParams{{"a", 1}}, "Invalid parameter name: :b"},
      {NamedParams{{"a", 1}, {"b", 2}, {"c", 3}}, "Invalid parameter name: the statement has no parameter :c"},
      {NamedParams{{"a", 1}, {"b", 2}, {"a", 3}},
       "Wrong number of parameters passed to query: the value of :a is given twice"},
  };
  for (const auto& [params, text] : refusals) {
    try {
      db.execute("UPDATE t SET a = :a WHERE b = :b", params);
      FAIL() << text;
    } catch (const AppError& e) {
      EXPECT_EQ(e.what(), text);
      EXPECT_EQ(e.kind(), ErrorKind::WrongParamCount);
    }
  }
  try {
    db.execute("UPDATE t SET a = :a WHERE b = ?2", NamedParams{{"a", 1}});
    FAIL();
  } catch (const AppError& e) {
    EXPECT_STREQ(e.what(), "Invalid parameter name: ?2 is not named");
  }
}

TEST(RowLists, IteratedFailsFastCollectedSkipsBadRows) {
  Connection db = memory_db();
  db.execute_batch("CREATE TABLE t(v); INSERT INTO t VALUES (1), ('bad'), (3);");
  auto v = [](const Row& r) { return r.integer(0); };
  EXPECT_THROW(db.query_rows("SELECT v FROM t ORDER BY rowid", {}, v), AppError);
  EXPECT_EQ(db.collect_rows("SELECT v FROM t ORDER BY rowid", {}, v), (std::vector<int64_t>{1, 3}));
}

TEST(KeptStatements, ReusedWithFreshValuesAfterFailuresSchemaChangesAndNestedUse) {
  Connection db = memory_db();
  db.execute_batch("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT NOT NULL)");
  const std::string insert = "INSERT INTO t(id, v) VALUES (?1, ?2)";
  for (int64_t i = 1; i <= 50; ++i) db.execute(insert, {i, "v" + std::to_string(i)});
  // A failed step (the same id again, then a NULL) leaves the statement usable for the next values.
  EXPECT_THROW(db.execute(insert, {int64_t{3}, "again"}), AppError);
  EXPECT_THROW(db.execute(insert, {int64_t{51}, nullptr}), AppError);
  db.execute(insert, {int64_t{51}, "v51"});
  const auto text_of = [&](int64_t id) {
    return db.query_row("SELECT v FROM t WHERE id = ?1", {id}, [](const Row& r) { return r.text(0); });
  };
  EXPECT_EQ(text_of(7), "v7");
  EXPECT_EQ(text_of(51), "v51");
  EXPECT_EQ(db.kept_statements(), 2u);

  // The same text in use twice at once: the inner read is its own statement.
  const std::string by_parity = "SELECT id FROM t WHERE id % 2 = ?1 AND id <= ?2 ORDER BY id";
  const auto ids = [](const Row& r) { return r.integer(0); };
  const auto pairs = db.query_rows(by_parity, {int64_t{1}, int64_t{5}}, [&](const Row& r) {
    return db.query_rows(by_parity, {int64_t{0}, r.integer(0) + 1}, ids).size();
  });
  EXPECT_EQ(pairs, (std::vector<size_t>{1, 2, 3}));

  // A column added between two uses is in the second answer.
  const std::string all = "SELECT * FROM t WHERE id = 1";
  EXPECT_EQ(db.query_row(all, {}, [](const Row& r) { return r.text(1); }), "v1");
  db.execute_batch("ALTER TABLE t ADD COLUMN w INTEGER DEFAULT 9");
  EXPECT_EQ(db.query_row(all, {}, [](const Row& r) { return r.integer(2); }), 9);

  // The kept statements are bounded, the least recently used going first.
  for (int i = 0; i < 100; ++i) db.query_integer("SELECT " + std::to_string(i));
  EXPECT_EQ(db.kept_statements(), Connection::kKeptStatements);
  EXPECT_EQ(text_of(8), "v8");
}

// A write binds its long texts and blobs where its values hold them, without a copy of its own:
// each reads back whole, by position and by name, and the kept statement, used again once the
// values it was given are gone, writes only the new ones.
TEST(KeptStatements, AWriteOfLongValuesReadsBackWholeAndTheNextUseTakesItsOwn) {
  Connection db = memory_db();
  db.execute_batch("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT, b BLOB)");
  const auto text_of = [](size_t n, char c) { return std::string(n, c) + "\u0628\u0631\u06af"; };
  const auto blob_of = [](size_t n, unsigned char c) { return SqlValue::Blob(n, c); };
  const std::string by_position = "INSERT INTO t(id, v, b) VALUES (?1, ?2, ?3)";
  const std::string by_name = "INSERT INTO t(id, v, b) VALUES (:id, :v, :b)";
  for (int64_t id = 1; id <= 4; ++id) {
    // Each round's values live in this scope only and are gone before the next round binds.
    const auto n = static_cast<size_t>(200000 * id);
    const char c = static_cast<char>('a' + id);
    if (id % 2 == 1) {
      SqlParams values{id, text_of(n, c), blob_of(n + 1, static_cast<unsigned char>(id))};
      EXPECT_EQ(db.execute(by_position, values), 1);
    } else {
      EXPECT_EQ(db.execute(by_name, NamedParams{{"id", id},
                                                {"v", text_of(n, c)},
                                                {"b", blob_of(n + 1, static_cast<unsigned char>(id))}}),
                1);
    }
  }
  for (int64_t id = 1; id <= 4; ++id) {
    const auto n = static_cast<size_t>(200000 * id);
    const auto [v, b] = db.query_row("SELECT v, b FROM t WHERE id = ?1", {id},
                                     [](const Row& r) { return std::make_pair(r.text(0), r.blob(1)); });
    EXPECT_EQ(v, text_of(n, static_cast<char>('a' + id))) << id;
    EXPECT_EQ(b, blob_of(n + 1, static_cast<unsigned char>(id))) << id;
  }
  EXPECT_EQ(db.query_integer("SELECT count(*) FROM t"), 4);
}

TEST(KeptStatements, HoldNoReadOnceTheirScopeEnds) {
  varqesh::testing::TempHome home;
  const std::string path = (home.root() / "book.db").string();
  Connection a(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  a.execute_batch("CREATE TABLE t(v); INSERT INTO t VALUES (1), (2), (3);");
  // A read stopped after its first row, one left by a failing row, a failed one and a whole one.
  EXPECT_EQ(a.query_integer("SELECT v FROM t ORDER BY v"), 1);
  EXPECT_THROW(a.query_rows("SELECT v FROM t", {}, [](const Row& r) { return r.text(0); }), AppError);
  EXPECT_THROW(a.query_row("SELECT v FROM t WHERE v > 5", {}, [](const Row& r) { return r.integer(0); }), AppError);
  EXPECT_EQ(a.query_rows("SELECT v FROM t", {}, [](const Row& r) { return r.integer(0); }).size(), 3u);
  // Another connection can take the file for writing at once: nothing of `a` still reads it.
  Connection b(path, SQLITE_OPEN_READWRITE);
  b.execute_batch("BEGIN EXCLUSIVE; DELETE FROM t; COMMIT;");
  EXPECT_EQ(a.query_integer("SELECT count(*) FROM t"), 0);
  EXPECT_GT(a.kept_statements(), 0u);
}

// A book's stamp stays while nothing changes it and moves with every change: a row of this
// connection (kept or rolled back), a commit of another connection, a change of the tables. Two
// connections never share a stamp, even of one unchanged book.
TEST(BookStamp, MovesWithEveryChangeOfTheBook) {
  varqesh::testing::TempHome home;
  const std::string path = (home.root() / "book.db").string();
  Connection a(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  a.execute_batch("PRAGMA journal_mode = WAL; CREATE TABLE t(v); INSERT INTO t VALUES (1);");
  Connection b(path, SQLITE_OPEN_READWRITE);
  const auto read_stamp = [](Connection& conn) {
    Transaction tx(conn);
    const BookStamp stamp = conn.book_stamp();
    tx.commit();
    return stamp;
  };
  const struct {
    const char* what;
    std::function<void()> change;
    bool moves;
  } steps[] = {
      {"nothing", [] {}, false},
      {"a read of another connection", [&] { b.query_integer("SELECT count(*) FROM t"); }, false},
      {"a row of its own", [&] { a.execute("INSERT INTO t VALUES (2)"); }, true},
      {"a row rolled back",
       [&] {
         Transaction tx(a);
         a.execute("DELETE FROM t");
       },
       true},
      {"an update that matches nothing", [&] { a.execute("UPDATE t SET v = 0 WHERE v > 99"); }, false},
      {"a commit of another connection", [&] { b.execute("UPDATE t SET v = 5"); }, true},
      {"a table added by another connection", [&] { b.execute_batch("CREATE TABLE u(w)"); }, true},
      {"a table dropped by itself", [&] { a.execute_batch("DROP TABLE u"); }, true},
  };
  BookStamp before = read_stamp(a);
  for (const auto& step : steps) {
    step.change();
    const BookStamp after = read_stamp(a);
    EXPECT_EQ(!(after == before), step.moves) << step.what;
    before = after;
  }
  EXPECT_FALSE(read_stamp(a) == read_stamp(b));
  Connection again(path, SQLITE_OPEN_READWRITE);
  EXPECT_FALSE(read_stamp(again) == read_stamp(a));
}

TEST(Transaction, RollsBackUnlessCommitted) {
  Connection db = memory_db();
  db.execute_batch("CREATE TABLE t(v INTEGER);");
  {
    Transaction tx(db);
    db.execute("INSERT INTO t VALUES (?1)", {1});
  }
  {
    Transaction tx(db);
    db.execute("INSERT INTO t VALUES (?1)", {2});
    tx.commit();
  }
  EXPECT_EQ(db.query_rows("SELECT v FROM t", {}, [](const Row& r) { return r.integer(0); }), (std::vector<int64_t>{2}));
}

TEST(NormalizeOptionalText, TrimsUnicodeWhiteSpaceOnly) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {std::nullopt, std::nullopt},  {"", std::nullopt},
      {" \t\r\n\v\f", std::nullopt}, {"\u00a0\u3000متن\u3000\u00a0", "متن"},
      {"\u200c", "\u200c"},          {"\ufeff", "\ufeff"},
      {"  a  b  ", "a  b"},          {"\u2028x\u205f\u202f\u1680\u0085", "x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_optional_text(in), out) << in.value_or("<absent>");
}

// wide_sum never fails on a total past 64 bits: it is exact in 128 bits and read back whole.
TEST(WideSum, TotalsAreExactPast64Bits) {
  Connection db = memory_db();
  db.execute_batch("CREATE TABLE t (g INTEGER, v)");
  const __int128 max = INT64_MAX, min = INT64_MIN;
  struct Case {
    const char* values;  // the group's values, as SQL
    __int128 total;      // wide_integer of the total
    const char* type;    // the storage class the aggregate answers
  } cases[] = {
      {"", 0, "integer"},
      {"(NULL)", 0, "integer"},
      {"(1), (NULL), (-3)", -2, "integer"},
      {"(9223372036854775807), (9223372036854775807)", 2 * max, "text"},
      {"(-9223372036854775808), (-9223372036854775808), (-1)", 2 * min - 1, "text"},
      {"(9223372036854775807), (9223372036854775807), (-9223372036854775808), (-9223372036854775801)", 5, "integer"},
      {"(9223372036854775807), (1)", max + 1, "text"},
  };
  int group = 0;
  for (const Case& c : cases) {
    ++group;
    if (*c.values) {
      db.execute_batch("INSERT INTO t (v) VALUES " + std::string(c.values) +
                       "; UPDATE t SET g = " + std::to_string(group) + " WHERE g IS NULL");
    }
    const std::string sql = "SELECT wide_sum(v), typeof(wide_sum(v)) FROM t WHERE g = " + std::to_string(group);
    const auto [total, type] =
        db.query_row(sql, {}, [](const Row& r) { return std::make_pair(r.wide_integer(0), r.text(1)); });
    EXPECT_TRUE(total == c.total) << c.values;
    EXPECT_EQ(type, c.type) << c.values;
  }
  // Only a total's own forms read as wide integers.
  for (const char* expr : {"'12a'", "'-'", "1.5", "NULL", "'999999999999999999999999999999999999999999'"}) {
    const std::string got = read_value(db, expr, [](const Row& r) { return r.wide_integer(0) == 0 ? "0" : "other"; });
    EXPECT_EQ(got.rfind("error: Invalid column type", 0), 0u) << expr << ": " << got;
  }
}

TEST(EngineFailures, FileAndMachineFailuresAreToldInPersianWithTheEnginesWordsBehind) {
  varqesh::testing::TempHome home;
  const std::string not_a_book = (home.root() / "notes.db").string();
  {
    std::FILE* f = std::fopen(not_a_book.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("these are plain notes, long enough to fill a database header and more than that", f);
    std::fclose(f);
  }
  const auto failure_of = [](const std::function<void()>& work) {
    try {
      work();
    } catch (const AppError& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  Connection notes(not_a_book, SQLITE_OPEN_READWRITE);
  EXPECT_EQ(failure_of([&] { notes.execute("SELECT COUNT(*) FROM sqlite_master"); }),
            "این فایل دیتابیس برنامه نیست (file is not a database)");
  EXPECT_EQ(failure_of([&] { notes.execute_batch("CREATE TABLE t(x)"); }),
            "این فایل دیتابیس برنامه نیست (file is not a database)");

  const std::string missing_folder = (home.root() / "no such folder" / "book.db").string();
  EXPECT_EQ(failure_of([&] { Connection(missing_folder, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); }),
            "فایل دیتابیس باز نشد (unable to open database file)");

  // A statement's own mistake or a refused row keeps the engine's words alone, as the commands tell them.
  Connection db = memory_db();
  db.execute_batch("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
  EXPECT_EQ(failure_of([&] { db.execute("INSERT INTO t(name) VALUES (NULL)"); }), "NOT NULL constraint failed: t.name");
  EXPECT_EQ(failure_of([&] { db.execute("SELECT missing FROM t"); }), "no such column: missing");
  EXPECT_EQ(database_error_text(SQLITE_FULL, "database or disk is full"),
            "فضای دیسک برای دیتابیس کافی نیست (database or disk is full)");
  EXPECT_EQ(
      database_error_text(SQLITE_IOERR_WRITE, "disk I/O error"),
      "خواندن یا نوشتن فایل دیتابیس روی دیسک با خطا روبه‌رو شد (disk I/O error)");
}
