// File and dialog commands: the dialogs they ask for, their answers, strict base64, whole-file
// writes that never destroy the old file, reads, and showing a folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/services.h"
#include "dispatch/dispatcher.h"
#include "support/temp_home.h"

namespace varqesh {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::write_text_file;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.set_services(&services_);
    dir_ = home_.root() / "work dir";
    fs::create_directories(dir_);
  }
  Reply run(const std::string& name, const Json& args) { return run_command_blocking(app_, name, args); }
  std::string answer(const std::string& name, const Json& args) {
    const Reply r = run(name, args);
    return r.ok ? r.value.dump() : r.error;
  }

  testing::TempHome home_;
  ScriptedServices services_;
  AppHandle app_;
  fs::path dir_;
};

TEST_F(FilesTest, DialogsAskForTheirFixedFilters) {
  using K = FileDialogKind;
  const std::vector<std::string> attachment = {"png", "jpg", "jpeg", "webp", "gif", "bmp",
                                               "pdf", "txt", "doc", "docx", "xls", "xlsx"};
  const struct {
    const char* command;
    FileDialogRequest expected;
  } cases[] = {
      // The page's own filters and a name with another extension change nothing.
      {"show_save_dialog", {K::Save, "پشتیبان ورقش", {"zip"}, "backup.db"}},
      {"show_open_dialog", {K::OpenFile, "پشتیبان ورقش", {"zip", "db"}, std::nullopt}},
      {"show_open_directory_dialog", {K::Folder, std::nullopt, {}, std::nullopt}},
      {"save_pdf_file_dialog", {K::Save, "PDF", {"pdf"}, "backup.db"}},
      {"save_excel_file_dialog", {K::Save, "Excel", {"xlsx"}, "backup.db"}},
      {"save_text_file_dialog", {K::Save, "Text", {"txt"}, "backup.db"}},
      {"pick_excel_file", {K::OpenFile, "Excel", {"xlsx", "xls"}, std::nullopt}},
      {"pick_image_file", {K::OpenFile, "تصویر", {"png", "jpg", "jpeg", "webp", "gif"}, std::nullopt}},
      {"pick_attachment_file", {K::OpenFile, "مدرک", attachment, std::nullopt}},
  };
  const Json args = Json::parse(R"({"defaultPath":"backup.db","filters":[{"name":"x","extensions":["db"]}]})");
  for (const auto& c : cases) {
    services_.push_answer(FileDialogAnswer::chosen("/home/u/picked.zip"));
    EXPECT_EQ(answer(c.command, args), R"("/home/u/picked.zip")") << c.command;
    ASSERT_FALSE(services_.requests().empty());
    EXPECT_TRUE(services_.requests().back() == c.expected) << c.command;
  }
}

TEST_F(FilesTest, DialogAnswersAndArguments) {
  const struct {
    FileDialogAnswer given;
    const char* args;
    const char* answer;
  } cases[] = {
      {FileDialogAnswer::cancelled(), "{}", "null"},
      {FileDialogAnswer::failed(), "{}", "Dialog cancelled"},
      {FileDialogAnswer::chosen("/tmp/a\xff" "b.zip"), "{}", "\"/tmp/a\xEF\xBF\xBD" "b.zip\""},
      {FileDialogAnswer::chosen("/tmp/\xe2\x82.zip"), "{}", "\"/tmp/\xEF\xBF\xBD.zip\""},
      {FileDialogAnswer::chosen("/tmp/x"), R"({"defaultPath":null})", R"("/tmp/x")"},
  };
  for (const auto& c : cases) {
    services_.push_answer(c.given);
    EXPECT_EQ(answer("show_save_dialog", Json::parse(c.args)), c.answer) << c.args;
    EXPECT_FALSE(services_.requests().back().initial_name.has_value());
  }
  services_.push_answer(FileDialogAnswer::cancelled());
  EXPECT_EQ(answer("save_pdf_file_dialog", Json::parse(R"({"defaultPath":""})")), "null");
  EXPECT_EQ(services_.requests().back().initial_name, "");

  // A wrong-typed name fails before any dialog shows.
  const size_t shown = services_.requests().size();
  EXPECT_EQ(answer("save_excel_file_dialog", Json::parse(R"({"defaultPath":5})")),
            "invalid args `defaultPath` for command `save_excel_file_dialog`: invalid type: integer `5`, expected a "
            "string");
  EXPECT_EQ(services_.requests().size(), shown);

  // Without a dialog facility the dialog cannot open.
  app_.set_services(nullptr);
  EXPECT_EQ(answer("pick_image_file", Json::object()), "Dialog cancelled");
}

TEST_F(FilesTest, DialogsOpenTogetherAnswerTheirOwnChoice) {
  services_.set_hold_when_empty(true);
  std::vector<Reply> replies(2);
  std::atomic<int> answered{0};
  for (int i = 0; i < 2; ++i) {
    dispatch_command(app_, "pick_excel_file", Json::object(), [&, i](Reply r) {
      replies[i] = std::move(r);
      ++answered;
    });
    ASSERT_TRUE(services_.wait_for_held(i + 1, std::chrono::seconds(10)));
  }
  EXPECT_EQ(answered.load(), 0);
  ASSERT_TRUE(services_.answer_held(FileDialogAnswer::chosen("/first.xlsx")));
  ASSERT_TRUE(services_.answer_held(FileDialogAnswer::chosen("/second.xls")));
  EXPECT_EQ(answered.load(), 2);
  EXPECT_EQ(replies[0].value, "/first.xlsx");
  EXPECT_EQ(replies[1].value, "/second.xls");
}

TEST_F(FilesTest, Base64IsDecodedStrictly) {
  const fs::path target = dir_ / "out.bin";
  const struct {
    const char* text;
    const char* result;  // the file's content, or the error text
  } cases[] = {
      {"YWJj", "abc"},
      {"YWI=", "ab"},
      {"YQ==", "a"},
      {"", ""},
      {"YWJjYQ==", "abca"},
      {"YWJ", "Base64 decode error: Invalid padding"},
      {"YQ", "Base64 decode error: Invalid padding"},
      {"YQ=", "Base64 decode error: Invalid padding"},
      {"YWJjYQ=", "Base64 decode error: Invalid padding"},
      {"Y", "Base64 decode error: Invalid input length: 1"},
      {"YWJjY", "Base64 decode error: Invalid input length: 5"},
      {"YW Jj", "Base64 decode error: Invalid symbol 32, offset 2."},
      {"YWJj\n", "Base64 decode error: Invalid symbol 10, offset 4."},
      {"Y\tJjYWJj\n", "Base64 decode error: Invalid symbol 10, offset 8."},  // a stray last byte first
      {"Y===", "Base64 decode error: Invalid symbol 61, offset 1."},
      {"YQ=a", "Base64 decode error: Invalid symbol 61, offset 2."},
      {"YQ==YWJj", "Base64 decode error: Invalid symbol 61, offset 2."},
      {"-_8=", "Base64 decode error: Invalid symbol 45, offset 0."},
      {"YR==", "Base64 decode error: Invalid last symbol 82, offset 1."},
      {"YWJ=", "Base64 decode error: Invalid last symbol 74, offset 2."},
  };
  for (const auto& c : cases) {
    write_text_file(target, "old");
    const Reply r = run("write_file_base64", {{"path", target.string()}, {"base64Data", c.text}});
    EXPECT_EQ(r.ok ? read_text_file(target) : r.error, c.result) << c.text;
    if (!r.ok) {
      EXPECT_EQ(read_text_file(target), "old") << c.text;
    }
  }
  EXPECT_EQ(answer("write_file_base64", {{"path", target.string()}}),
            "invalid args `base64Data` for command `write_file_base64`: command write_file_base64 missing required key "
            "base64Data");
}

TEST_F(FilesTest, WritesAndReadsWholeFiles) {
  const fs::path target = dir_ / "doc.pdf";
  std::vector<int> all;
  for (int i = 0; i < 256; ++i) all.push_back(i);
  EXPECT_EQ(answer("write_file_bytes", {{"path", target.string()}, {"bytes", all}}), "null");
  EXPECT_EQ(answer("read_file_bytes", {{"path", target.string()}}), Json(all).dump());
  EXPECT_EQ(answer("write_file_bytes", {{"path", target.string()}, {"bytes", Json::array()}}), "null");
  EXPECT_EQ(answer("read_file_bytes", {{"path", target.string()}}), "[]");

  // A symbolic link keeps pointing at the file it names, which gets the new content.
  const fs::path link = dir_ / "link.pdf";
  fs::create_symlink(target, link);
  EXPECT_EQ(answer("write_file_bytes", {{"path", link.string()}, {"bytes", {104, 105}}}), "null");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_text_file(target), "hi");

  // A replaced file keeps its permission bits.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  EXPECT_EQ(answer("write_file_base64", {{"path", target.string()}, {"base64Data", "aGk="}}), "null");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  const struct {
    const char* command;
    Json args;
    const char* error;
  } failures[] = {
      {"write_file_bytes", {{"path", (dir_ / "missing" / "x").string()}, {"bytes", {1}}},
       "No such file or directory (os error 2)"},
      {"write_file_bytes", {{"path", target.string()}, {"bytes", {1, 256}}},
       "invalid args `bytes` for command `write_file_bytes`: invalid value: integer `256`, expected u8"},
      {"write_file_bytes", {{"path", target.string()}, {"bytes", "aGk="}},
       R"(invalid args `bytes` for command `write_file_bytes`: invalid type: string "aGk=", expected a sequence)"},
      {"read_file_bytes", {{"path", (dir_ / "none").string()}}, "No such file or directory (os error 2)"},
      {"read_file_bytes", {{"path", dir_.string()}}, "Is a directory (os error 21)"},
      {"read_file_bytes", {{"path", 5}},
       "invalid args `path` for command `read_file_bytes`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& f : failures) EXPECT_EQ(answer(f.command, f.args), f.error) << f.args.dump();
  EXPECT_EQ(read_text_file(target), "hi");
}

TEST_F(FilesTest, FailedWriteLeavesTheOldFile) {
  const fs::path target = dir_ / "report.xlsx";
  write_text_file(target, "old content");
  // A file-size limit makes the write itself fail, whoever runs the test.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  const Reply r = run("write_file_bytes", {{"path", target.string()}, {"bytes", std::vector<int>(5000, 65)}});
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "File too large (os error 27)");
  EXPECT_EQ(read_text_file(target), "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(FilesTest, OpensTheFolderThatHoldsAPath) {
  write_text_file(dir_ / "a.txt", "x");
  const struct {
    std::string path;
    std::string answer;
    std::string opened;  // the folder handed to the file manager, if any
  } cases[] = {
      {dir_.string(), "null", dir_.string()},
      {"  " + dir_.string() + "\n", "null", dir_.string()},
      {(dir_ / "a.txt").string(), "null", dir_.string()},
      {(dir_ / "missing.txt").string(), "null", dir_.string()},
      {" \t ", "مسیر معتبر نیست", ""},
      {"", "مسیر معتبر نیست", ""},
      {(dir_ / "gone" / "x.txt").string(), "پوشه موردنظر پیدا نشد", ""},
      {"bare-name.txt", "پوشه موردنظر پیدا نشد", ""},
      {(dir_ / "a.txt" / "x").string(), "پوشه موردنظر پیدا نشد", ""},  // a file is never opened
  };
  for (const auto& c : cases) {
    const size_t before = services_.opened_folders().size();
    EXPECT_EQ(answer("open_folder_in_file_manager", {{"path", c.path}}), c.answer) << c.path;
    const auto opened = services_.opened_folders();
    if (c.opened.empty()) {
      EXPECT_EQ(opened.size(), before) << c.path;
    } else {
      ASSERT_EQ(opened.size(), before + 1) << c.path;
      EXPECT_EQ(opened.back(), fs::path(c.opened)) << c.path;
    }
  }
  services_.set_open_folder_failure("Operation not supported");
  EXPECT_EQ(answer("open_folder_in_file_manager", {{"path", dir_.string()}}),
            "باز کردن پوشه ناموفق بود: Operation not supported");
}

}  // namespace
}  // namespace varqesh
