// Where the book lives: the older database names, the pointer file and its trimming, and the
// application folder under the data home.
#include <gtest/gtest.h>

#include "db/location.h"
#include "support/temp_home.h"
#include "util/error.h"

using namespace varqesh;
using varqesh::testing::TempHome;
using varqesh::testing::write_text_file;

// Files are added from least to most preferred, so each one takes over while the earlier ones
// still exist: kavand.db beats warehouse.db, kavandpro.db beats kavand.db, and varqesh.db beats
// them all.
TEST(DatabaseLocation, OlderNamesPickedInOrderOnlyWhileNewNameMissing) {
  TempHome home;
  const fs::path dir = app_data_dir();
  EXPECT_EQ(resolve_database_path(), dir / "varqesh.db");
  EXPECT_FALSE(entry_exists(dir / "varqesh.db"));  // nothing is created

  write_text_file(dir / "warehouse.db", "");
  write_text_file(dir / "kavand.db", "");
  EXPECT_EQ(resolve_database_path(), dir / "kavand.db");
  write_text_file(dir / "kavandpro.db", "");
  EXPECT_EQ(resolve_database_path(), dir / "kavandpro.db");
  write_text_file(dir / "varqesh.db", "");
  EXPECT_EQ(resolve_database_path(), dir / "varqesh.db");
}

// kavand.db is a regular file and varqesh.db a directory, yet the directory wins. The lookup asks
// only whether an entry of that name exists, not what type it is.
TEST(DatabaseLocation, FolderNamedLikeTheDatabaseCountsAsExisting) {
  TempHome home;
  const fs::path dir = app_data_dir();
  write_text_file(dir / "kavand.db", "");
  fs::create_directories(dir / "varqesh.db");
  EXPECT_EQ(resolve_database_path(), dir / "varqesh.db");
}

TEST(DatabaseLocation, PointerFileContents) {
  struct Case {
    const char* name;
    std::string content;
    std::string expected;  // empty: the default file decides
  };
  const std::vector<Case> cases = {
      {"blanks and CRLF trimmed", "  /data/book.db \r\n", "/data/book.db"},
      {"unicode white space trimmed", "\u3000\u00a0/d/b.db\u2029", "/d/b.db"},
      {"relative path kept", "rel/b.db", "rel/b.db"},
      {"empty", "", ""},
      {"only white space", " \t\r\n ", ""},
      {"invalid utf-8", "/d/\xff.db", ""},
      {"byte-order mark stays", "\xEF\xBB\xBF/d/b.db", "\xEF\xBB\xBF/d/b.db"},
      {"inner blanks stay", "/my books/b.db", "/my books/b.db"},
  };
  for (const auto& c : cases) {
    // A new home for each case keeps the previous pointer file from deciding this one.
    TempHome home;
    const fs::path dir = app_data_dir();
    write_text_file(dir / "database_path.txt", c.content);
    // A non-empty expectation is compared as it stands, so "rel/b.db" must come back relative and
    // not joined to the application folder. Invalid UTF-8 gives the same result as an empty file:
    // the default path, with no exception.
    const fs::path expected = c.expected.empty() ? dir / "varqesh.db" : fs::path(c.expected);
    EXPECT_EQ(resolve_database_path(), expected) << c.name;
  }
}

TEST(DatabaseLocation, PointerFileThatIsAFolderIsIgnored) {
  TempHome home;
  const fs::path dir = app_data_dir();
  fs::create_directories(dir / "database_path.txt");
  EXPECT_EQ(resolve_database_path(), dir / "varqesh.db");
}

TEST(DatabaseLocation, WritingThePointerFileTrimsAndReplaces) {
  TempHome home;
  write_database_path_file("  /x/one.db \n");
  EXPECT_EQ(varqesh::testing::read_text_file(app_data_dir() / "database_path.txt"), "/x/one.db");
  EXPECT_EQ(resolve_database_path(), fs::path("/x/one.db"));
  // Writing an empty path leaves an empty pointer file in place instead of removing it, and the
  // lookup then falls back to the default name.
  write_database_path_file("");
  EXPECT_EQ(varqesh::testing::read_text_file(app_data_dir() / "database_path.txt"), "");
  EXPECT_EQ(resolve_database_path(), app_data_dir() / "varqesh.db");
}

TEST(DatabaseLocation, FolderCreatedWithAncestorsAndFailuresAreNamed) {
  TempHome home;
  setenv("XDG_DATA_HOME", (home.root() / "a" / "b").c_str(), 1);
  // This call creates the folder as a side effect, along with the missing "a" and "b", so it has
  // to come before the directory check.
  EXPECT_EQ(app_data_dir(), home.root() / "a" / "b" / "com.varqesh.app");
  EXPECT_TRUE(fs::is_directory(home.root() / "a" / "b" / "com.varqesh.app"));

  // A plain file where the folder's parent should be: the folder cannot be created.
  write_text_file(home.root() / "blocker", "");
  setenv("XDG_DATA_HOME", (home.root() / "blocker").c_str(), 1);
  try {
    app_data_dir();
    // Reached only if the call above did not throw.
    FAIL() << "expected a failure";
  } catch (const AppError& e) {
    EXPECT_STREQ(e.what(), "Failed to create app data directory");
  }
}
