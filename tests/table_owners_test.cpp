// Table ownership: every table of the schema has exactly one owning area (db/table_owners.h), and no
// statement in an area's sources writes a table the area neither owns nor was granted. The sources
// under src/areas are read as they stand: their SQL string literals (plain and raw, adjacent ones
// and ones joined with `+` across lines taken as one text, a computed part standing in as a mark)
// are searched for INSERT, REPLACE, UPDATE and DELETE statements and the table each writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/schema.h"
#include "db/table_owners.h"

namespace varqesh {
namespace table_owners_test {

namespace fs = std::filesystem;

const fs::path kSourceRoot = VARQESH_SOURCE_DIR;

// Stands for a part of a statement's text computed at run time (`"DELETE FROM " + table`).
constexpr char kComputed = '\x01';

// One run of string literals the compiler or a `+` joins into one text, with the line it starts on.
struct SqlText {
  std::string text;
  int line = 0;
};

bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The source with every comment replaced by spaces (newlines kept), literals left as they are.
std::string without_comments(const std::string& src) {
  std::string out = src;
  size_t i = 0;
  auto skip_literal = [&](char quote) {
    ++i;
    while (i < src.size() && src[i] != quote && src[i] != '\n') i += src[i] == '\\' ? 2 : 1;
    ++i;
  };
  while (i < src.size()) {
    const char c = src[i];
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      while (i < src.size() && src[i] != '\n') out[i++] = ' ';
    } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      const size_t end = src.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? src.size() : end + 2;
      for (; i < stop; ++i)
        if (out[i] != '\n') out[i] = ' ';
    } else if (c == '"' && i > 0 && src[i - 1] == 'R') {
      const size_t open = src.find('(', i);
      const std::string close = ")" + src.substr(i + 1, open - i - 1) + "\"";
      const size_t end = src.find(close, open);
      i = end == std::string::npos ? src.size() : end + close.size();
    } else if (c == '"') {
      skip_literal('"');
    } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(src[i - 1])))) {
      skip_literal('\'');  // a character literal (a quote after a digit separates digits)
    } else {
      ++i;
    }
  }
  return out;
}

// The string literals of a source file, each run joined as described above.
std::vector<SqlText> sql_texts(const std::string& source) {
  const std::string src = without_comments(source);
  struct Literal {
    std::string text;
    size_t begin, end;  // [begin, end) in src, prefix and quotes included
  };
  std::vector<Literal> literals;
  size_t i = 0;
  while (i < src.size()) {
    const char c = src[i];
    if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(src[i - 1])))) {
      ++i;
      while (i < src.size() && src[i] != '\'' && src[i] != '\n') i += src[i] == '\\' ? 2 : 1;
      ++i;
      continue;
    }
    if (c != '"') {
      ++i;
      continue;
    }
    size_t begin = i;
    while (begin > 0 && is_ident_char(src[begin - 1])) --begin;  // R, u8, L, u8R ...
    const std::string prefix = src.substr(begin, i - begin);
    static const std::set<std::string> kPrefixes = {"", "R", "u8", "u", "U", "L", "u8R", "uR", "UR", "LR"};
    if (!kPrefixes.count(prefix)) begin = i;
    Literal lit{{}, begin, 0};
    if (!prefix.empty() && prefix.back() == 'R' && kPrefixes.count(prefix)) {
      const size_t open = src.find('(', i);
      const std::string close = ")" + src.substr(i + 1, open - i - 1) + "\"";
      const size_t end = src.find(close, open);
      lit.text = src.substr(open + 1, end - open - 1);
      i = end + close.size();
    } else {
      ++i;
      while (i < src.size() && src[i] != '"') {
        if (src[i] == '\\' && i + 1 < src.size()) {
          ++i;
          lit.text += src[i] == 'n' || src[i] == 't' ? ' ' : src[i];
        } else {
          lit.text += src[i];
        }
        ++i;
      }
      ++i;
    }
    lit.end = i;
    literals.push_back(std::move(lit));
  }

  auto line_of = [&](size_t pos) { return 1 + static_cast<int>(std::count(src.begin(), src.begin() + pos, '\n')); };
  // The code after `pos` starts a `+` (closing parentheses aside): the text goes on with a computed part.
  auto joined_after = [&](size_t pos) {
    while (pos < src.size() && (std::isspace(static_cast<unsigned char>(src[pos])) || src[pos] == ')')) ++pos;
    return pos < src.size() && src[pos] == '+';
  };
  std::vector<SqlText> out;
  for (size_t k = 0; k < literals.size(); ++k) {
    if (k > 0) {
      const std::string gap = src.substr(literals[k - 1].end, literals[k].begin - literals[k - 1].end);
      const bool blank =
          std::all_of(gap.begin(), gap.end(), [](char g) { return std::isspace(static_cast<unsigned char>(g)); });
      const bool plus = gap.find('+') != std::string::npos && gap.find_first_of(";{}") == std::string::npos;
      if (blank) {
        out.back().text += literals[k].text;
        continue;
      }
      if (plus) {
        out.back().text += std::string(" ") + kComputed + " " + literals[k].text;
        continue;
      }
      if (joined_after(literals[k - 1].end)) out.back().text += std::string(" ") + kComputed;
    }
    out.push_back({literals[k].text, line_of(literals[k].begin)});
  }
  if (!literals.empty() && joined_after(literals.back().end)) out.back().text += std::string(" ") + kComputed;
  return out;
}

// One write found in a text: the table (lower case), or empty when its name is computed.
struct Write {
  std::string table;
  int line = 0;
};

std::vector<Write> writes_in(const SqlText& sql) {
  static const std::vector<std::regex> kForms = [] {
    const auto icase = std::regex::ECMAScript | std::regex::icase;
    const std::string target = "(\x01|(?:\\w+\\.)?(\\w+))";
    return std::vector<std::regex>{
        std::regex("\\b(?:INSERT(?:\\s+OR\\s+\\w+)?|REPLACE)\\s+INTO\\s+" + target, icase),
        std::regex("\\bDELETE\\s+FROM\\s+" + target, icase),
        std::regex("\\bUPDATE(?:\\s+OR\\s+\\w+)?\\s+" + target + "\\s+SET\\b", icase),
    };
  }();
  std::vector<Write> out;
  std::set<long> targets;  // "INSERT OR REPLACE INTO t" is one write, though two forms match it
  for (const std::regex& form : kForms) {
    for (auto it = std::sregex_iterator(sql.text.begin(), sql.text.end(), form); it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      if (!targets.insert(static_cast<long>(m.position(1))).second) continue;
      if (m[1].str() == std::string(1, kComputed)) {
        out.push_back({"", sql.line});
        continue;
      }
      std::string table = ascii_lower(m[2].str());
      if (is_known_table(table)) out.push_back({table, sql.line});
    }
  }
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct AreaWrite {
  std::string area, file, table;  // table empty: computed
  int line = 0;
};

std::vector<AreaWrite> area_writes() {
  std::vector<AreaWrite> out;
  const fs::path areas = kSourceRoot / "areas";
  for (const auto& entry : fs::recursive_directory_iterator(areas)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const fs::path relative = fs::relative(entry.path(), areas);
    if (std::distance(relative.begin(), relative.end()) < 2) continue;
    const std::string area = relative.begin()->string();
    for (const SqlText& sql : sql_texts(read_file(entry.path())))
      for (const Write& w : writes_in(sql)) out.push_back({area, relative.string(), w.table, w.line});
  }
  return out;
}

bool area_exists(const std::string& area) { return fs::is_directory(kSourceRoot / "areas" / area); }

TEST(TableOwners, EveryTableOfTheSchemaHasExactlyOneOwningArea) {
  std::map<std::string, int> owners_of;
  for (const TableOwner& o : table_owners()) {
    ++owners_of[o.table];
    EXPECT_TRUE(is_known_table(o.table)) << o.table << " is no table of the schema";
    EXPECT_TRUE(area_exists(o.area)) << o.table << ": no area src/areas/" << o.area;
  }
  for (const std::string& table : known_tables()) {
    EXPECT_EQ(owners_of[table], 1) << table << " needs exactly one owner";
    EXPECT_FALSE(owner_of_table(table).empty()) << table;
  }
  for (const WriteGrant& g : write_grants()) {
    EXPECT_TRUE(area_exists(g.area)) << g.area;
    EXPECT_TRUE(std::string(g.table) == kEveryTable || is_known_table(g.table)) << g.table;
    EXPECT_NE(owner_of_table(g.table), g.area) << "a grant of a table the area owns: " << g.table;
    EXPECT_GT(std::string(g.reason).size(), 10u) << "a grant needs its reason: " << g.area;
  }
  EXPECT_TRUE(owner_of_table("no_such_table").empty());
}

// Areas that write their own tables under a name computed at run time, which the scan cannot read:
// cashflow's two sides (expenses and incomes, each with its categories) share one code path with the
// side's table names. An area granted every table needs no entry.
const std::set<std::string> kComputedNameWriters = {"cashflow"};

TEST(TableOwners, NoAreaWritesATableOfAnotherArea) {
  const std::vector<AreaWrite> writes = area_writes();
  ASSERT_GT(writes.size(), 50u) << "no writes found under " << kSourceRoot;
  std::string violations;
  for (const AreaWrite& w : writes) {
    const std::string where = "\n  src/areas/" + w.file + ":" + std::to_string(w.line) + ": ";
    if (w.table.empty()) {
      if (!kComputedNameWriters.count(w.area) && !area_may_write(w.area, "*"))
        violations += where + "writes a table whose name is computed";
    } else if (!area_may_write(w.area, w.table)) {
      violations += where + "writes " + w.table + ", owned by " + std::string(owner_of_table(w.table));
    }
  }
  EXPECT_TRUE(violations.empty()) << "writes of tables another area owns (db/table_owners.cpp):" << violations;
}

// An area's row layer is named *_rows.{h,cpp} (src/areas/README.md); the old *_readers name, which
// looked like a public header, is not used again.
TEST(TableOwners, AreaRowLayersAreNamedRows) {
  std::string misnamed;
  for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot / "areas")) {
    const std::string stem = entry.path().stem().string();
    if (entry.is_regular_file() && stem.size() > 8 && stem.compare(stem.size() - 8, 8, "_readers") == 0)
      misnamed += "\n  " + fs::relative(entry.path(), kSourceRoot).string();
  }
  EXPECT_TRUE(misnamed.empty()) << "row layers are named *_rows:" << misnamed;
}

// The scan itself, on a small source: adjacent and `+`-joined literals over several lines, a raw
// literal, upserts, a computed table name, and what is no write (comments, reads, an upsert's
// UPDATE, prose, a digit separator).
TEST(TableOwners, TheScanFindsWritesAcrossLinesAndNoMore) {
  const std::string source = R"src(
    // DELETE FROM expenses  (a comment)
    /* UPDATE incomes SET x = 1 */
    int n = 1'000;
    conn.execute("UPDATE "
                 "financial_accounts SET balance = 0 WHERE id = ?1", {id});
    conn.execute(std::string("DELETE FROM ") + table + " WHERE id = ?1");
    conn.execute("INSERT INTO settings (key, value) VALUES (?1, ?2) "
                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    const char* kSql = R"SQL(
      INSERT OR REPLACE INTO
        tags (name) VALUES ('x');
      SELECT * FROM expenses JOIN incomes ON 1;
    )SQL";
    conn.execute("SELECT id FROM contacts WHERE name = '" + name + "' AND 1");
    std::string text = "Delete from the list";
    conn.execute("REPLACE INTO main.notifications (id) VALUES (1)");
    char q = '"';
    conn.execute("DELETE FROM crm_tasks WHERE id = ?1");
  )src";
  std::vector<std::string> found;
  for (const SqlText& sql : sql_texts(source))
    for (const Write& w : writes_in(sql))
      found.push_back((w.table.empty() ? "?" : w.table) + "@" + std::to_string(w.line));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"?@7", "crm_tasks@19", "financial_accounts@5", "notifications@17",
                                             "settings@8", "tags@10"}));
}

}  // namespace table_owners_test
}  // namespace varqesh
